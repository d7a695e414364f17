#pragma once
// At the editor's start: texts recovered from sessions that ended without
// saving them (core/Recovery.h) are offered, newest first, each with the
// level set it belongs to and its age. Open puts the recovered text over
// that level set in the level-set window (or into an empty one, for a level
// set never saved); Discard drops it; Later keeps it for the next start.
namespace vantrel {

void OfferRecoveredTexts();

} // namespace vantrel
