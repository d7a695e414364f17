#pragma once
// The start page: what the main window's work area shows while no level set
// is open, in the work area itself (not a window of its own), under any
// child window: Create a Level Set (the wizard, Ctrl+W), Open (Ctrl+O), the
// level sets opened last, where the Levels panel is, and the manual. Every
// item is a button with a name and a description for screen readers, in Tab
// order from the top; the first takes the keyboard whenever the main window
// would (at start, and when the last level set closes). It goes while a
// level set is open and comes back when none is.
#include <QPointer>
#include <QWidget>

class QAction;
class QAbstractButton;
class QLabel;
class QMdiArea;
class QScrollArea;
class QVBoxLayout;

namespace vantrel {

class RecentFilesMenu;

class StartPage : public QWidget {
    Q_OBJECT
public:
    StartPage(QMdiArea* area, RecentFilesMenu* recent);

    // The main window's File > Wizard... and File > Open: the page's first
    // two buttons run them and show their keys.
    void SetActions(QAction* create, QAction* open);

    // Shown while no level set is open.
    void SetShown(bool shown);

    // The page's items: buttons of a title and a description (their
    // accessible name and description), in the window's own font.
    QAbstractButton* CreateButton() const { return cmdCreate_; }
    QAbstractButton* OpenButton() const { return cmdOpen_; }
    QAbstractButton* ManualButton() const { return cmdManual_; }
    // One per recent level set, newest first.
    const QList<QAbstractButton*>& RecentButtons() const { return recentButtons_; }

    // The manual that Read the Manual opens: the installed one, or the
    // one beside the sources of this build; empty when neither is there.
    static QString ManualPath();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FillRecent();
    void Place();
    void UpdateKeys();

    QMdiArea* area_;
    RecentFilesMenu* recent_;
    QScrollArea* scroll_ = nullptr;
    QWidget* card_ = nullptr;
    QLabel* lblTitle_ = nullptr;
    QLabel* lblNoRecent_ = nullptr;
    QVBoxLayout* recentRows_ = nullptr;
    QAbstractButton* cmdCreate_ = nullptr;
    QAbstractButton* cmdOpen_ = nullptr;
    QAbstractButton* cmdManual_ = nullptr;
    QList<QAbstractButton*> recentButtons_;
    QPointer<QAction> create_, open_;
    bool shown_ = true;
};

} // namespace vantrel
