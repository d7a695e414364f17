#pragma once
// Keeps a level-set document's unsaved text in a recovery file of the
// editor's session (core/Recovery.h): written a few seconds after typing
// pauses (and at least every kLongestMs while it goes on), removed when the
// text is saved, loaded anew or back to what was saved, and when the
// document goes (the author chose to drop the changes) unless the editor is
// ending without asking.
#include <QObject>

class QTimer;

namespace vantrel {

class LevelSetDocument;

class RecoveryKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kPauseMs = 2000;
    static constexpr int kLongestMs = 10000;

    explicit RecoveryKeeper(LevelSetDocument* document);
    ~RecoveryKeeper() override;

    // Writes the recovery file now, if the text has unsaved changes.
    void WriteNow();
    int Slot() const { return slot_; }

    // Every keeper of the process writes now (the editor is told to end).
    static void WriteAllNow();

private:
    void TextChanged();

    LevelSetDocument* document_;
    int slot_;
    QTimer* pause_;
    QTimer* longest_;
};

} // namespace vantrel
