#pragma once
// Recovery files: the text of level sets changed and not saved, kept in the
// user's state folder while the editor runs, so that a crash, a kill or a
// lost session costs at most a few seconds of typing.
//
//   $XDG_STATE_HOME/vantrel/recovery/ (XDG_STATE_HOME absolute), else
//   ~/.local/state/vantrel/recovery/, made for the user alone (0700):
//     SESSION.lock        held (flock) by the running editor of that session
//     SESSION_N.txt       the text of its level-set document N (UTF-8)
//     SESSION_N.json      which file that text belongs to, and when it was written
//
// A session's files go when it ends cleanly; those of a session whose lock
// nobody holds (the editor crashed or was killed, or ended on a signal with
// unsaved text) are offered at the next start. Files are written by the
// safe writer (platform::WriteFileReplacing): whole or not at all, never
// through a link. Window-free.
#include <QDateTime>
#include <QString>
#include <vector>

namespace vantrel::recovery {

// The recovery folder (it need not exist yet); empty when the user has no
// home folder and XDG_STATE_HOME names none.
QString Folder();

// Text recovered from a session that did not end cleanly.
struct Recovered {
    QString textPath; // SESSION_N.txt
    QString infoPath; // SESSION_N.json
    QString file;     // the level set it belongs to; empty for one never saved
    QDateTime written;
    QString text;
};

// Recovery files kept for longer than this are no longer offered: they go.
inline constexpr int kKeepDays = 30;
// Recovered texts are read up to this size.
inline constexpr qint64 kMaxTextBytes = 128 * 1024 * 1024;

// This editor's session: its lock and its recovery files.
class Session {
public:
    // Starts the session: makes the folder (refusing a folder that is a
    // link or another user's) and takes the session's lock. Why not, or an
    // empty text; without a session nothing is written.
    static QString Start();
    static bool Started();

    // A number for a document's recovery file, unique in the session.
    static int NewSlot();
    // Writes (replaces) the recovery file of `slot`: the text and the file
    // it belongs to. Why not, or an empty text.
    static QString Write(int slot, const QString& file, const QString& text);
    static void Remove(int slot);
    static bool Has(int slot);

    // The editor is ending without asking (a signal): the recovery files
    // stay for the next start.
    static void KeepForNextStart();
    static bool KeepingForNextStart();

    // A clean end: the session's recovery files and its lock go. After
    // KeepForNextStart only the lock goes (and the files, if there are none).
    static void End();
};

// Texts of sessions that did not end cleanly, newest first. Leftovers too
// old (kKeepDays), unreadable or whose text is gone are removed on the way.
std::vector<Recovered> Leftovers();
// Removes a leftover's files (it was discarded, or taken up by this session).
void Discard(const Recovered& recovered);

} // namespace vantrel::recovery
