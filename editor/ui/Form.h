#pragma once
// Form: the base of every child window of the main window.
//
// A form is built (its controls created) by its constructor; ShowForm puts it
// into the main window (through the form host, ui/FormHost.h) and then
// runs its load step, Form_Load(), once. A form can also live on its own,
// outside any main window: tests drive forms that way, and without a main
// window the standalone host shows them so.
#include <QWidget>

class QMdiSubWindow;

namespace vantrel {

class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);

    // The load step; runs once, after the form is placed in its window.
    virtual void Form_Load() {}

    // Dialog-like forms get a fixed border and no minimise or maximise box.
    virtual bool IsDialogLike() const { return false; }

    // The main window's child window holding this form, or null when it lives
    // on its own.
    QMdiSubWindow* SubWindow() const;

    // Outer size and position (title bar and border included) in twips. The
    // client area gets the size the outer size leaves inside a classic
    // dialog border, whatever our own title bar takes.
    void SetOuterSizeTwips(int width, int height);
    // The same, given the size of the inside (the client area) in twips.
    void SetClientSizeTwips(int width, int height);
    QSize OuterSizeTwips() const;
    void MoveOuterTwips(int left, int top);

    // Closes the form's window; it is destroyed once control returns to the
    // event loop. A form whose close event is ignored stays loaded.
    void Unload();
    bool IsUnloaded() const { return unloaded_; }

signals:
    void Unloaded();

protected:
    // Derived forms that override this call it when they accept the close.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool unloaded_ = false;
};

} // namespace vantrel
