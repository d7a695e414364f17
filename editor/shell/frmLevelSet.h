#pragma once
// frmLevelSet: the one window in which a level set is read and edited as
// text. Its caption doubles as the change mark: a last character "*" means
// changes that are not saved. The commands that work on it (Open, Save,
// Save As and the Edit menu) are the main window's; they reach it through
// modGloabals::LoadedForm<frmLevelSet>().
#include "kestrix/FileData.h"
#include "shell/Form.h"
#include "shell/LevelSetText.h"

#include <QPlainTextEdit>
#include <memory>

namespace vantrel {
class LevelSetHighlighter;
}

// The text control of the window (`rtfText`): a plain-text editor that knows
// the file it holds and reads and writes it as single-byte text.
class LevelSetEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LevelSetEdit(QWidget* parent = nullptr);
    ~LevelSetEdit() override;

    // The path of the file the control holds; empty in a new window.
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& path) { fileName_ = path; }

    // Reads the file, and its text replaces the content; the file name
    // becomes `path`. A file that cannot be read changes nothing: false,
    // with the reason in *error.
    bool LoadFile(const QString& path, QString* error);
    // Writes the content to `path`, all or nothing (the file named keeps its
    // old bytes when writing fails: false, with the reason in *error).
    // Unchanged text goes back byte for byte as it was read.
    bool SaveFile(const QString& path, QString* error);

    // The line ends the file was read with (CR LF for a new text).
    vantrel::LineEnds FileLineEnds() const { return ends_; }

    // The selection as the Edit commands see it; line ends are "\n".
    int SelStart() const;
    int SelLength() const;
    QString SelText() const;
    void SetSelection(int start, int length);

    // Room left of the text, for the line numbers.
    void SetViewportLeftMargin(int pixels) { setViewportMargins(pixels, 0, 0, 0); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Replaces the whole text, as a load does: the cursor goes to its start,
    // the text counts as unchanged, and undo cannot bring the old text back.
    void ReplaceText(const QString& text);

    QString fileName_;
    vantrel::LineEnds ends_;
    QByteArray mixedOriginal_; // a file with mixed line ends, as read
    std::unique_ptr<vantrel::LevelSetHighlighter> highlighter_;
};

class frmLevelSet : public Form {
    Q_OBJECT
public:
    explicit frmLevelSet(QWidget* parent = nullptr);

    void Form_Load() override;

    // Opens the file into the window; the caption becomes its bare name.
    // A file that cannot be read leaves the window as it was, after a
    // message: false.
    bool OpenLevel(const QString& path);

    // Save: to the control's file name, or through Save As when it has none.
    // Save As: asks for a name, then saves there. SaveTo: saves to `path`,
    // which becomes the control's file name. Each is true when the text was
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

    // The window's working size: three quarters of the frame's work area,
    // never smaller than its design size. It opens at that size however it
    // is opened, and keeps to it while the work area changes size (the
    // frame being maximised after the window opened, say) until the user
    // sizes or maximises it.
    void FitToWorkArea();

    kestrix::FileData LevelSetFile;
    LevelSetEdit* rtfText = nullptr;

signals:
    // The window holds the file at `path`: it was opened, or saved there.
    void FileNamed(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Closing, for any reason, runs modGloabals::ConfirmCloseLevelSet; the
    // window stays when it says so.
    void closeEvent(QCloseEvent* event) override;

private:
    void rtfText_Change(bool changed);
    // The caption of the saved state, restored when undo returns to it.
    void SetSavedCaption(const QString& caption);
    void SetLevelSetFile(const QString& path);

    QString savedCaption_;
    QSize workingSize_; // the size FitToWorkArea() gave the window last
};
