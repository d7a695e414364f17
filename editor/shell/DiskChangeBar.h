#pragma once
// The bar across the top of the level-set window that tells of another
// program's change to the open file, without stopping the author: the
// change in a sentence, and what can be done about it (Reload, Keep mine,
// Show the difference). It stays until one is chosen or the level set is
// saved or loaded again.
#include <QFrame>

class QLabel;
class QPushButton;

namespace vantrel {

class DiskChangeBar : public QFrame {
    Q_OBJECT
public:
    explicit DiskChangeBar(QWidget* parent = nullptr);

    // The file `name` was changed on disk; `unsaved`: the window has changes
    // of its own, which Reload would drop.
    void ShowChanged(const QString& name, bool unsaved);
    // The file `name` was removed: Save writes the text there again.
    void ShowRemoved(const QString& name);
    // Text recovered after the editor ended without saving it.
    void ShowRecovered(const QString& text);

    QString Text() const;

    QLabel* lblText = nullptr;
    QPushButton* cmdReload = nullptr;
    QPushButton* cmdKeep = nullptr;
    QPushButton* cmdDifference = nullptr;

signals:
    void ReloadChosen();
    void KeepChosen();
    void DifferenceChosen();

private:
    void Show(const QString& text, bool reload, bool keep, bool difference);
};

} // namespace vantrel
