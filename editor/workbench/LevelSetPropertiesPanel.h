#pragma once
// Level Set Properties: the level set's own values as a form beside the
// text: the author and e-mail of its header, its name (at most 8
// characters), the boss data (phase, timer, power) and the enemy's
// strength. A value changed and left (Enter, Tab, or a click elsewhere) is
// one change of the text, made by the level-set model's operation
// (core/LevelSetEdits.h) as one step of its undo stack; what the model
// refuses is said in a message, and the box shows the value as it is
// again. The form follows the text: typing there, Undo and Redo show here.
// A part the model keeps as text (not in the wizard's shape) cannot be
// changed here, and its boxes say why. Ctrl+Z and Ctrl+Y in a box take
// back what is typed there; with nothing typed, they are Edit > Undo and
// Redo of the text.
#include "levelset/DocumentModel.h"
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace vantrel {

struct LevelSetProperties;

class LevelSetPropertiesPanel : public QWidget {
    Q_OBJECT
public:
    explicit LevelSetPropertiesPanel(QWidget* parent = nullptr);
    ~LevelSetPropertiesPanel() override;

    void Attach(DocumentModel* model);
    void Detach();

    QLineEdit* txtAuthor = nullptr;
    QLineEdit* txtEmail = nullptr;
    QLineEdit* txtName = nullptr;
    QSpinBox* spnPhase = nullptr;
    QSpinBox* spnTimer = nullptr;
    QSpinBox* spnPower = nullptr;
    QSpinBox* spnStrength = nullptr;
    QLabel* lblNote = nullptr;

    // Shows the model's values again (a box being typed into keeps what is typed).
    void Refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Field {
        QWidget* box;
        std::function<void()> load;  // the model's value into the box, and whether it can change
        std::function<bool()> apply; // the box's value into the text; false when refused
        bool typed = false;          // changed by the author since it was loaded
        QString shown;               // the box's text as loaded
    };
    void AddField(QWidget* box, std::function<void()> load, std::function<bool()> apply);
    void Commit(Field& field);
    bool Apply(const LevelSetProperties& properties);
    void Load(Field& field);

    QPointer<DocumentModel> model_;
    std::vector<Field> fields_;
    QList<QMetaObject::Connection> connections_;
    bool loading_ = false;
    bool committing_ = false;
};

} // namespace vantrel
