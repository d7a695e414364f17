#pragma once
// frmLevelSet: the one window in which a level set is read and edited as
// text. Its caption doubles as the change mark: a last character "*" means
// changes that are not saved. The commands that work on it (Open, Save,
// Save As and the Edit menu) are the main window's; they reach it through
// modGloabals::LoadedForm<frmLevelSet>(). The level set itself, its text and
// its file, is the window's LevelSetDocument.
#include "kestrix/FileData.h"
#include "ui/Form.h"

#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <memory>

namespace vantrel {

class DiskChangeBar;
class LevelSetDocument;
class LevelSetHighlighter;

// The text control of the window (`rtfText`): a plain-text editor over the
// level-set document's text, with the level-set colours. Painting, font,
// colours and selection are its own; the file and its bytes are the
// document's.
class LevelSetEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    LevelSetEdit(LevelSetDocument* document, QWidget* parent = nullptr);
    ~LevelSetEdit() override;

    LevelSetDocument* Document() const { return document_; }
    // The path of the file the text holds (the document's); empty in a new window.
    QString FileName() const;

    // The selection as the Edit commands see it; line ends are "\n".
    int SelStart() const;
    int SelLength() const;
    QString SelText() const;
    void SetSelection(int start, int length);

    // Room left of the text, for the line numbers.
    void SetViewportLeftMargin(int pixels) { setViewportMargins(pixels, 0, 0, 0); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A new palette (a dark one, say) colours the text anew.
    void changeEvent(QEvent* event) override;

private:
    // Around a load that replaces the whole text: the cursor goes to its
    // start, and the view keeps its width while the new text arrives.
    void BeforeTextReplaced();
    void AfterTextReplaced();

    LevelSetDocument* document_;
    std::unique_ptr<LevelSetHighlighter> highlighter_;
    std::unique_ptr<QScopedValueRollback<bool>> replacing_; // while a load replaces the text
    Qt::ScrollBarPolicy policy_ = Qt::ScrollBarAsNeeded;    // the scroll bar's own, during a load
};

class frmLevelSet : public Form {
    Q_OBJECT
public:
    explicit frmLevelSet(QWidget* parent = nullptr);
    ~frmLevelSet() override;

    void Form_Load() override;

    // Opens the file into the window; the caption becomes its bare name.
    // A file that cannot be read leaves the window as it was, after a
    // message: false.
    bool OpenLevel(const QString& path);

    // Save: to the document's file, or through Save As when it has none.
    // Save As: asks for a name, then saves there. SaveTo: saves to `path`,
    // which becomes the document's file. Each is true when the text was
    // written; a cancelled dialog or a failed write (with its message) keeps
    // the window as it was.
    bool Save();
    bool SaveAs();
    bool SaveTo(const QString& path);

    // The shared dialog, prepared as Open and Save As use it; the chosen
    // path, empty when the user cancelled.
    static QString AskOpenName();
    static QString AskSaveAsName();

    // The Edit commands.
    void Cut();
    void Copy();
    void Paste();
    void SelectAll();
    void Undo();
    void Redo();

    // True when the text has changes that are not saved (the caption ends in " *").
    bool IsChanged() const;

    // The window's working size: three quarters of the main window's work area,
    // never smaller than its design size. It opens at that size however it
    // is opened, and keeps to it while the work area changes size (the
    // main window being maximised after the window opened, say) until the user
    // sizes or maximises it.
    void FitToWorkArea();

    LevelSetDocument* Document() const { return document_; }

    // Another program's change to the open file (the document watches
    // it): with no unsaved changes in the window the bar tells of it; with
    // some, a question asks at once. Reload reads the file again, Keep mine
    // keeps the window's text (a later Save writes it over the file), Show
    // the difference opens the difference beside the text.
    void ReloadFromDisk();
    void KeepMine();
    void ShowDifference();

    // Text recovered after the editor ended without saving it, put over the
    // open file as one change (Undo shows the file as it is on disk); the
    // bar says where it came from.
    void TakeRecoveredText(const QString& text, const QString& note);

    // The open file's record, kept from the document's file name.
    kestrix::FileData LevelSetFile;
    LevelSetEdit* rtfText = nullptr;
    DiskChangeBar* barDisk = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Closing, for any reason, runs modGloabals::ConfirmCloseLevelSet; the
    // window stays when it says so.
    void closeEvent(QCloseEvent* event) override;

private:
    void LayOut();
    void OnDiskChange(int state);
    // Before a save over the document's own file: whether the file changed
    // on disk and whether the new file can keep its owner; false when the
    // author says not to write.
    bool MayReplace(const QString& path);
    void rtfText_Change(bool changed);
    // The caption of the saved state, restored when undo returns to it.
    void SetSavedCaption(const QString& caption);
    void SetLevelSetFile(const QString& path);

    LevelSetDocument* document_;
    QString savedCaption_;
    QSize workingSize_; // the size FitToWorkArea() gave the window last
};

namespace modGloabals {

// The level-set window's save question, asked when it closes (for any
// reason) and before Open replaces its text. Nothing is asked when the text
// has no unsaved changes. Yes saves (through Save As when the level set has
// no file yet), No drops the changes, Cancel keeps the window. True when the
// window may go: nothing to ask, No, or Yes and the text was saved. One of
// modGloabals' procedures, kept beside the window it asks about.
bool ConfirmCloseLevelSet();

} // namespace modGloabals

} // namespace vantrel
