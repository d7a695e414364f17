/*
 * The panel that shows and edits the level set's properties: the header's author, e-mail and name,
 * the boss data's phase, timer and power, and the enemy's strength. Each box is a Field with a
 * load function, which fills it from the attached DocumentModel and enables it only when the text
 * holds that value in the form the edits understand, and an apply function, which sets just its
 * own value in a LevelSetProperties and hands it to the model as one edit. Attach follows the
 * model's Changed and Reset signals so that Refresh reloads the boxes. Each field's typed flag and
 * shown text decide whether Refresh, Commit and the Undo/Redo filter leave that box alone.
 */
#include "workbench/LevelSetPropertiesPanel.h"

#include "core/LevelSetEdits.h"
#include "levelset/DocumentModel.h"
#include "platform/msgbox.h"
#include "ui/modGloabals.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vantrel {
namespace {

// The name as the box shows it: without the blanks that fill it to 8.
QString ShownName(const QString& name) {
    // Only trailing blanks are dropped: "ABC     " shows as "ABC", and a name of all blanks shows
    // as an empty box.
    qsizetype end = name.size();
    while (end > 0 && name[end - 1] == QLatin1Char(' ')) --end;
    return name.left(end);
}

QSpinBox* NumberBox(QWidget* parent, const char* name) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // The range of a 16-bit signed value, as the boss values and the strength are held as int16_t.
    spin->setRange(-32768, 32767);
    // With keyboard tracking off, valueChanged comes on Enter, focus loss or an arrow step, not on
    // each digit typed.
    spin->setKeyboardTracking(false);
    return spin;
}

// The box's text as shown, compared with the field's shown text to tell whether what was typed has
// been taken back.
QString BoxText(QWidget* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box)) return line->text();
    if (auto* spin = qobject_cast<QSpinBox*>(box)) return spin->text();
    return {};
}

// A disabled box carries the reason in its tooltip and accessible description; an enabled one has
// both cleared.
void SetUsable(QWidget* box, bool usable, const QString& why) {
    box->setEnabled(usable);
    box->setToolTip(usable ? QString() : why);
    box->setAccessibleDescription(usable ? QString() : why);
}

} // namespace

LevelSetPropertiesPanel::LevelSetPropertiesPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("levelSetProperties"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    txtAuthor = new QLineEdit(this);
    txtAuthor->setObjectName(QStringLiteral("txtAuthor"));
    txtEmail = new QLineEdit(this);
    txtEmail->setObjectName(QStringLiteral("txtEmail"));
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    // The name has at most 8 characters; ShownName drops the blanks that pad it to 8.
    txtName->setMaxLength(8);
    spnPhase = NumberBox(this, "spnPhase");
    spnTimer = NumberBox(this, "spnTimer");
    spnPower = NumberBox(this, "spnPower");
    spnStrength = NumberBox(this, "spnStrength");
    struct Row {
        QWidget* box;
        const char* label;
        const char* name;
        const char* description;
    };
    const Row rows[] = {
        {txtAuthor, "Author:", "Author", "The author's name in the level set's header"},
        {txtEmail, "E-mail:", "E-mail", "The author's e-mail address in the level set's header"},
        {txtName, "Name:", "Level set name",
         "The name the calculator shows, at most 8 characters of the single-byte code page; filled with blanks"},
        {spnPhase, "Boss phase:", "Boss phase", "The boss data's phase"},
        {spnTimer, "Boss timer:", "Boss timer", "The boss data's timer"},
        {spnPower, "Boss power:", "Boss power", "The boss data's power"},
        {spnStrength, "Enemy strength:", "Enemy strength", "The strength of the enemy (img_enemy_1)"},
    };
    // Each box gets a label that is its buddy, an accessible name and a What's This text from its
    // row.
    for (const Row& r : rows) {
        auto* label = new QLabel(QString::fromLatin1(r.label), this);
        label->setBuddy(r.box);
        r.box->setAccessibleName(QString::fromLatin1(r.name));
        r.box->setWhatsThis(QString::fromLatin1(r.description));
        form->addRow(label, r.box);
    }

    // A first focus proxy; Refresh moves it to the first box that is enabled.
    setFocusProxy(txtAuthor);

    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblPropertiesNote"));
    lblNote->setTextFormat(Qt::PlainText);
    lblNote->setWordWrap(true);
    lblNote->setAccessibleName(QStringLiteral("About the level set's properties"));
    layout->addWidget(lblNote);
    layout->addStretch(1);

    fields_.reserve(7);
    // value reads the box's value from the model, line gives its line in the text (negative when
    // there is none, which disables the box), and set puts the box's text into the properties.
    auto text = [this](QLineEdit* box, auto value, auto line, auto set, const char* what) {
        AddField(
            box,
            [this, box, value, line, what] {
                const LevelSetModel& m = model_->Model();
                box->setText(value(m).value_or(QString()));
                SetUsable(box, line(m) >= 0,
                          QStringLiteral("The level set has no %1 line (the header the level wizard writes).")
                              .arg(QLatin1String(what)));
            },
            [this, box, set] {
                LevelSetProperties p;
                set(p, box->text());
                return Apply(p);
            });
    };
    text(
        txtAuthor, [](const LevelSetModel& m) { return m.Author(); },
        [](const LevelSetModel& m) { return m.AuthorLine(); },
        [](LevelSetProperties& p, const QString& v) { p.author = v; }, "author");
    text(
        txtEmail, [](const LevelSetModel& m) { return m.Email(); },
        [](const LevelSetModel& m) { return m.EmailLine(); },
        [](LevelSetProperties& p, const QString& v) { p.email = v; }, "e-mail");
    AddField(
        txtName,
        [this] {
            const LevelSetModel& m = model_->Model();
            txtName->setText(ShownName(m.Name().value_or(QString())));
            SetUsable(txtName, m.NameLine() >= 0 && m.NameInShape(),
                      m.NameLine() < 0 ? QStringLiteral("The level set has no name line.")
                                       : QStringLiteral("The name line is kept as text (it is not as the level "
                                                        "wizard writes it): change it in the text."));
        },
        [this] {
            LevelSetProperties p;
            p.name = txtName->text();
            return Apply(p);
        });
    // member picks the value inside BossValues and target the matching property: for example,
    // spnTimer shows the boss data's timer and, when committed, sets only p.timer.
    auto boss = [this](QSpinBox* box, int16_t BossValues::*member, std::optional<int> LevelSetProperties::*target) {
        AddField(
            box,
            [this, box, member] {
                const std::optional<BossValues>& b = model_->Model().Boss();
                // Without boss data in the expected form, the box shows 0 and is disabled.
                box->setValue(b ? int((*b).*member) : 0);
                SetUsable(box, b.has_value(),
                          QStringLiteral("The boss data is kept as text (it is not as the level wizard writes it): "
                                         "change it in the text."));
            },
            [this, box, target] {
                LevelSetProperties p;
                p.*target = box->value();
                return Apply(p);
            });
    };
    boss(spnPhase, &BossValues::phase, &LevelSetProperties::phase);
    boss(spnTimer, &BossValues::timer, &LevelSetProperties::timer);
    boss(spnPower, &BossValues::power, &LevelSetProperties::power);
    AddField(
        spnStrength,
        [this] {
            const std::optional<int16_t>& s = model_->Model().Strength();
            spnStrength->setValue(s ? int(*s) : 0);
            SetUsable(spnStrength, s.has_value(),
                      QStringLiteral("The enemy's picture and strength are kept as text (they are not as the level "
                                     "wizard writes them): change them in the text."));
        },
        [this] {
            LevelSetProperties p;
            p.strength = spnStrength->value();
            return Apply(p);
        });
    // Attach(nullptr): every box is cleared and disabled, and the note asks for a level set.
    Detach();
}

LevelSetPropertiesPanel::~LevelSetPropertiesPanel() {
    for (const auto& c : connections_) disconnect(c);
}

void LevelSetPropertiesPanel::AddField(QWidget* box, std::function<void()> load, std::function<bool()> apply) {
    // The lambdas capture the field's index, not a reference, so they stay valid when fields_
    // grows.
    const size_t k = fields_.size();
    fields_.push_back({box, std::move(load), std::move(apply), false, QString()});
    auto typed = [this, k] {
        // Changes that Load makes while loading_ is set do not count as typing.
        if (!loading_) fields_[k].typed = true;
    };
    auto done = [this, k] { Commit(fields_[k]); };
    // The panel filters the box's key events for the Undo and Redo shortcuts.
    box->installEventFilter(this);
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        connect(line, &QLineEdit::textEdited, this, typed);
        connect(line, &QLineEdit::editingFinished, this, done);
    } else if (auto* spin = qobject_cast<QSpinBox*>(box)) {
        connect(spin, &QSpinBox::valueChanged, this, typed);
        connect(spin, &QSpinBox::editingFinished, this, done);
    }
}

void LevelSetPropertiesPanel::Attach(DocumentModel* model) {
    // Attaching again first drops the old model's connections, so only one model drives the boxes.
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    model_ = model;
    if (model) {
        connections_ << connect(model, &DocumentModel::Changed, this, [this](const ModelChange& change) {
            // Only changes of the properties or of the parts kept as text reload the boxes.
            if (change.propertiesChanged || change.keptChanged) Refresh();
        });
        connections_ << connect(model, &DocumentModel::Reset, this, &LevelSetPropertiesPanel::Refresh);
    }
    // Typing is forgotten, so that every box loads from the new model.
    for (Field& f : fields_) f.typed = false;
    Refresh();
}

void LevelSetPropertiesPanel::Detach() { Attach(nullptr); }

void LevelSetPropertiesPanel::Load(Field& field) {
    // loading_ is true for this scope and then restored, so the signals that setText and setValue
    // emit do not mark the field typed.
    const QScopedValueRollback<bool> loading(loading_, true);
    if (model_) {
        field.load();
    } else {
        if (auto* line = qobject_cast<QLineEdit*>(field.box)) line->clear();
        if (auto* spin = qobject_cast<QSpinBox*>(field.box)) spin->setValue(0);
        SetUsable(field.box, false, QStringLiteral("Open a level set to change its properties here."));
    }
    field.typed = false;
    // The loaded text becomes the baseline that Refresh and the Undo filter compare against.
    field.shown = BoxText(field.box);
}

bool LevelSetPropertiesPanel::eventFilter(QObject* watched, QEvent* event) {
    // A box takes Ctrl+Z and Ctrl+Y for what is typed in it; with nothing
    // typed they go on to the window: the text's Undo and Redo.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Y is checked on its own as well, since the platform's Redo keys may not include it.
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y))
            for (const Field& f : fields_)
                if (f.box == watched && !f.typed && BoxText(f.box) == f.shown) {
                    // Ignoring the override lets the shortcut reach the window's actions, and
                    // returning true keeps the box from handling the key itself.
                    event->ignore();
                    return true;
                }
    }
    return QWidget::eventFilter(watched, event);
}

void LevelSetPropertiesPanel::Refresh() {
    // A box keeps what is typed in it (unless it was all taken back).
    for (Field& f : fields_)
        if (!f.typed || BoxText(f.box) == f.shown) Load(f);
    // F6 comes to the first box that can be changed.
    for (const Field& f : fields_)
        if (f.box->isEnabled()) {
            // Boxes are checked in field order, so the author box comes first when it is enabled.
            setFocusProxy(f.box);
            break;
        }
    lblNote->setText(model_ ? QStringLiteral("A value changed and left (Enter or Tab) changes the level set's text, "
                                             "one step for Edit > Undo.")
                            : QStringLiteral("Open a level set to change its properties here."));
}

void LevelSetPropertiesPanel::Commit(Field& field) {
    // Boxes that were not typed in, a commit while another one is running, and a panel with no
    // model do nothing.
    if (!field.typed || committing_ || !model_) return;
    const QScopedValueRollback<bool> busy(committing_, true);
    // The flag is cleared before the apply, so a second editingFinished after this commit does
    // nothing.
    field.typed = false;
    // Refused: the box shows the value as it is, after the message.
    if (!field.apply())
        Load(field);
    else
        field.shown = BoxText(field.box);
}

bool LevelSetPropertiesPanel::Apply(const LevelSetProperties& properties) {
    // The model runs the edit and returns the reason it was refused, or an empty string when it
    // succeeded.
    const QString refusal =
        model_->Apply([properties](const LevelSetModel& m) { return LevelEdits::SetProperties(m, properties); });
    if (refusal.isEmpty()) return true;
    // A refusal is shown as a warning; Commit then reloads the box with the model's value.
    platform::MessageBox(refusal.toStdString(), platform::MsgButtons::OK, platform::MsgIcon::Warning,
                         modGloabals::AppTitle);
    return false;
}

} // namespace vantrel
