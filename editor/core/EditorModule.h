#pragma once
// EditorModule: the editor's windows live in a library of their own,
// libvantrel_editor.so, beside the editor's other private libraries. The
// `vantrel` program links only the window-free core and QtCore; it loads
// that library (and with it QtWidgets, QtGui and what they bring) only when
// it opens the editor. So `vantrel --compile`, `--create`, `--help` and
// `--version`, which need no window, start without them.
//
// Window-free: this is the contract between the two sides, nothing more.
#include <QString>

namespace vantrel {

// What the editor is started with: the command line as Qt's application
// object takes it (its window options included), the program folder given
// with --root (empty: the usual one) and a level set to open (or empty).
struct EditorStart {
    int& argc;
    char** argv;
    QString root;
    QString file;
};

// The editor library's entry, looked up by the name below: runs the editor
// and returns its exit status.
using EditorEntry = int (*)(EditorStart& start);
inline constexpr const char* EditorEntryName = "VantrelEditorMain";
inline constexpr const char* EditorLibraryName = "libvantrel_editor.so";

// The editor library's path: in the folder of the core library, where the
// build tree and an installed editor alike keep it.
QString EditorLibraryPath();

// Why the library at `path` cannot be loaded safely (it is missing, no
// library of this system, or cut off so that parts its headers name lie
// past its end), or an empty text.
QString CheckEditorLibrary(const QString& path);

// Loads the editor library and runs the editor. When the library cannot be
// loaded, says why on standard error and returns 1.
int RunEditor(EditorStart& start);

} // namespace vantrel
