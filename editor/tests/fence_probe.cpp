// Built only by the fence tests (editor/EditorFolders.cmake), with one
// folder's include path and fence: it must not build, because the header it
// includes is one that folder may not include.
#include FENCE_PROBE_HEADER

int FenceProbe() { return 0; }
