#pragma once
// The workbench's panels, each in a dock widget of the main window that can
// be moved, hidden and shown again: the sprite editor and the outline at the
// right, the diagnostics at the bottom (hidden until a compile fails with
// messages). F6 and Shift+F6 move the keyboard's focus through the text and
// the panels shown; Esc in a panel goes back to the text. The outline's
// current row is the entry the text cursor is in, and choosing an entry
// moves the cursor there.
#include <QList>
#include <QObject>
#include <QPair>

class QDockWidget;
class QMainWindow;
class QPlainTextEdit;
class QTimer;
class QTreeView;

namespace vantrel {

class DiagnosticsPanel;
class LevelSetOutline;
class SpriteEditor;
class Workbench;

class WorkbenchDocks : public QObject {
    Q_OBJECT
public:
    WorkbenchDocks(Workbench& workbench, QMainWindow* main);

    SpriteEditor* Sprite() const { return spriteEditor_; }
    QTreeView* OutlineView() const { return outlineView_; }
    DiagnosticsPanel* Diagnostics() const { return diagnostics_; }
    QDockWidget* SpriteEditorDock() const { return dockSpriteEditor_; }
    QDockWidget* OutlineDock() const { return dockOutline_; }
    QDockWidget* DiagnosticsDock() const { return dockDiagnostics_; }

    // The panels show the text and the outline of the level-set window the
    // workbench is attached to; Detach lets go of them.
    void Attach(QPlainTextEdit* edit, LevelSetOutline* outline);
    void Detach();

    // The outline's current row follows the text cursor: now, or once the
    // event loop is back (while a file is being read).
    void SyncOutline();
    void SyncOutlineSoon();

    // Moves the keyboard's focus to the next (previous) of the text and the
    // panels shown.
    void CyclePanels(int step);

    // Shows the diagnostics panel in front, a few lines high when it was
    // hidden.
    void ShowDiagnostics();

    // A panel of another piece: F6 reaches it (its focus proxy) while its
    // dock is shown, after the panels above, and Esc in it goes back to the
    // text.
    void AddPanel(QDockWidget* dock, QWidget* panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override; // Esc in a panel

private:
    QWidget* TextStop() const;

    Workbench& workbench_;
    QMainWindow* main_;
    QTimer* sync_ = nullptr; // the outline's row again, once the event loop is back
    QDockWidget* dockSpriteEditor_ = nullptr;
    QDockWidget* dockOutline_ = nullptr;
    QDockWidget* dockDiagnostics_ = nullptr;
    SpriteEditor* spriteEditor_ = nullptr;
    QTreeView* outlineView_ = nullptr;
    DiagnosticsPanel* diagnostics_ = nullptr;
    struct Panel {
        QDockWidget* dock;
        QWidget* panel;
    };
    QList<Panel> more_;
};

} // namespace vantrel
