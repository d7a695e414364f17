// Levels edited as levels in the main window, as a user meets them: the
// Levels panel and Level Set Properties in the View menu after the old
// items, the table edited in place (enemies, boss, pattern; one change for
// every selected level), the commands of its buttons, keys and menu, rows
// dragged to another place, each change one step for Undo and Redo, the
// selection and the text cursor following each other, levels kept as text
// read-only, the model's refusals in a message; the sprite editor's pictures
// in and out as images; and the whole walk from a wizard's set to five
// programs without typing a directive.
#include "LevelSetFixtures.h"
#include "TestSupport.h"

#include "app/frmMain.h"
#include "compile/frmCompile.h"
#include "core/LevelSetEdits.h"
#include "core/LevelSetModel.h"
#include "levelset/DocumentModel.h"
#include "levelset/frmLevelSet.h"
#include "platform/msgbox.h"
#include "ui/FilePrompt.h"
#include "workbench/LevelSetPropertiesPanel.h"
#include "workbench/LevelsDocks.h"
#include "workbench/LevelsPanel.h"
#include "workbench/LevelsTable.h"
#include "workbench/SpriteEditor.h"
#include "workbench/Workbench.h"
#include "workbench/WorkbenchDocks.h"
#include "workbench/WorkbenchMenus.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSpinBox>
#include <QTableView>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>
#include <sys/stat.h>

using platform::MsgAnswer;
using Command = vantrel::LevelsPanel::Command;
using Operation = std::function<vantrel::EditResult(const vantrel::LevelSetModel&)>;
using Column = vantrel::LevelsTableModel::Column;

namespace {

QString AppDir() { return qEnvironmentVariable("CORVANE_APP_DIR", QStringLiteral(CORVANE_APP_DIR_DEFAULT)); }

// The text after operations, each on the text the ones before left.
QString After(const QString& text, const std::vector<Operation>& operations) {
    vantrel::LevelSetModel model(text);
    for (const Operation& op : operations) {
        const vantrel::EditResult r = op(model);
        if (r.Refused()) return QStringLiteral("refused: ") + r.refusal;
        QStringList lines = model.Text().split(u'\n');
        vantrel::ApplyEdits(lines, r.edits);
        model.SetText(lines.join(u'\n'));
    }
    return model.Text();
}

// A custom set of 7 levels, 5 enemies, a boss every third level, ZigZag.
fixtures::Answers SevenLevels() { return fixtures::Custom("7", "5", "3", "ZigZag"); }

} // namespace

class LevelsPanelWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<platform::MessageBoxRecorder> boxes;
    std::unique_ptr<vantrel::FilePromptRecorder> dialogs;
    std::unique_ptr<frmMain> main;
    QStringList kit; // the kit's pattern names

    vantrel::Workbench* Bench() const { return main->workbench; }
    frmLevelSet* Window() const { return modGloabals::LoadedForm<frmLevelSet>(); }
    LevelSetEdit* Edit() const { return Window()->rtfText; }
    vantrel::LevelsPanel* Panel() const { return Bench()->Levels()->Levels(); }
    vantrel::LevelSetPropertiesPanel* Properties() const { return Bench()->Levels()->Properties(); }
    QTableView* Table() const { return Panel()->Table(); }
    vantrel::LevelsTableModel* Rows() const { return Panel()->TableModel(); }
    QTextDocument* Doc() const { return Edit()->document(); }
    QString Text() const {
        QString t = Doc()->toRawText();
        t.replace(QChar::ParagraphSeparator, u'\n');
        return t;
    }
    // The text's lines, for comparing texts: a difference names its line.
    QStringList Lines() const { return Text().split(u'\n'); }
    QStringList BoxTexts() const {
        QStringList texts;
        for (const auto& box : boxes->Boxes()) texts << QString::fromStdString(box.text);
        return texts;
    }

    // The wizard's text for the answers (written in a program folder of its own).
    QString Wizard(const fixtures::Answers& answers) {
        const QString text = fixtures::WizardText(answers);
        modGloabals::SetAppPath(root->dir.path());
        return text;
    }
    // The wizard's set for the answers, opened, with the Levels panel shown.
    QString OpenWizardSet(const fixtures::Answers& answers, const QString& name = "SET.crv") {
        const QByteArray bytes = fixtures::WizardBytes(answers);
        modGloabals::SetAppPath(root->dir.path());
        WriteFile(root->Build(name), bytes);
        return OpenFile(root->Build(name));
    }
    QString OpenFile(const QString& path) {
        if (!main->OpenLevelSet(path)) return {};
        ShowLevels();
        return Text();
    }
    void ShowLevels() {
        if (!Bench()->Levels()->LevelsDock()->isVisible()) Bench()->Menus()->mnuViewLevels->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(Bench()->Levels()->Model() != nullptr, 60000);
    }
    void PutCursorOn(int line) { Edit()->setTextCursor(QTextCursor(Doc()->findBlockByNumber(line))); }
    QModelIndex Cell(int row, Column column) const { return Rows()->index(row, column); }
    // Selects rows as a user does (click, Ctrl+click), the last one current.
    void Select(const std::vector<int>& rows, Column column = Column::NumberColumn) {
        Panel()->SelectRows(rows);
        if (!rows.empty())
            Table()->selectionModel()->setCurrentIndex(Cell(rows.back(), column), QItemSelectionModel::NoUpdate);
    }
    // Opens the editor of a cell with F2 and returns it.
    template <typename Editor>
    Editor* OpenEditor(int row, Column column) {
        Table()->setFocus();
        Table()->selectionModel()->setCurrentIndex(Cell(row, column), QItemSelectionModel::NoUpdate);
        QTest::keyClick(Table(), Qt::Key_F2);
        return qobject_cast<Editor*>(Table()->indexWidget(Cell(row, column)));
    }
    // Types the enemies into a cell's spin box and presses Enter.
    void TypeEnemies(int row, const QString& typed) {
        auto* spin = OpenEditor<QSpinBox>(row, Column::EnemiesColumn);
        QVERIFY(spin);
        QTest::keyClicks(spin, typed);
        QTest::keyClick(spin, Qt::Key_Return);
        // The editor commits once the event loop is back.
        QTRY_VERIFY_WITH_TIMEOUT(!Table()->indexWidget(Cell(row, Column::EnemiesColumn)), 60000);
    }
    void ChoosePattern(int row, const QString& pattern) {
        auto* combo = OpenEditor<QComboBox>(row, Column::PatternColumn);
        QVERIFY(combo);
        const int at = combo->findText(pattern);
        QVERIFY2(at >= 0, qPrintable(pattern));
        // Up and Down go through the list; Enter takes it.
        while (combo->currentIndex() != at)
            QTest::keyClick(combo, at < combo->currentIndex() ? Qt::Key_Up : Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!Table()->indexWidget(Cell(row, Column::PatternColumn)), 60000);
    }
    // Undo and Redo from the Edit menu give the texts before and after, each one step.
    void UndoRedoOneStep(const QString& before, const QString& after) {
        QCOMPARE(Lines(), after.split(u'\n'));
        main->mnuEditUndo->trigger();
        QCOMPARE(Lines(), before.split(u'\n'));
        main->mnuEditRedo->trigger();
        QCOMPARE(Lines(), after.split(u'\n'));
    }
    std::vector<int> Numbers(std::initializer_list<int> n) { return n; }
    vantrel::EditContext Context() const { return {kit}; }
    void LayKit() {
        QVERIFY2(QFile::exists(AppDir() + "/Build/Tools/Build"), "the build kit is not built");
        QVERIFY(QDir().mkpath(root->Build("Tools")));
        for (const char* f : {"Build", "Corvane.inc"})
            QVERIFY(QFile::copy(AppDir() + "/Build/Tools/" + f, root->Build(QString("Tools/") + f)));
    }

private slots:
    void init() {
        root = std::make_unique<TestRoot>();
        boxes = std::make_unique<platform::MessageBoxRecorder>();
        dialogs = std::make_unique<vantrel::FilePromptRecorder>();
        // The kit's patterns, as the program folder has them.
        QVERIFY(QFile::copy(QStringLiteral(KIT_PATTERNS), root->Build("Patterns.inc")));
        kit = vantrel::PatternNames(vantrel::ReadPatternsFile(root->Build("Patterns.inc")));
        QCOMPARE(kit.size(), 5);
        main = std::make_unique<frmMain>();
        main->resize(1400, 900);
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
    }
    void cleanup() {
        if (main && Window()) Doc()->setModified(false);
        main.reset();
        dialogs.reset();
        boxes.reset();
        root.reset();
    }

    void theViewMenuListsThemAfterTheOldItems() {
        QStringList items;
        for (QAction* a :
             Bench()->Menus()->mnuViewLevels->associatedObjects().isEmpty()
                 ? QList<QAction*>()
                 : qobject_cast<QMenu*>(Bench()->Menus()->mnuViewLevels->associatedObjects().first())->actions())
            items << (a->isSeparator() ? QString("-") : a->text());
        QCOMPARE(items, QStringList({"&Sprite Editor", "&Outline", "&Diagnostics", "-", "Next &Panel",
                                     "Pre&vious Panel", "-", "&Levels", "Level Set P&roperties", "-", "Re&ferences"}));
        // Hidden at first; shown from the menu, empty until a level set is open.
        vantrel::LevelsDocks* docks = Bench()->Levels();
        QVERIFY(docks->LevelsDock()->isHidden() && docks->PropertiesDock()->isHidden());
        Bench()->Menus()->mnuViewLevels->trigger();
        Bench()->Menus()->mnuViewLevelSetProperties->trigger();
        QVERIFY(docks->LevelsDock()->isVisible() && docks->PropertiesDock()->isVisible());
        QCOMPARE(Rows()->rowCount(), 0);
        QCOMPARE(Panel()->Note()->text(), QString("Open a level set to see its levels here."));
        QVERIFY(!Panel()->Button(Command::Append)->isEnabled());
        QVERIFY(!Properties()->txtName->isEnabled());
        // Every control has a name for a screen reader.
        for (QWidget* w : Panel()->findChildren<QWidget*>() + Properties()->findChildren<QWidget*>())
            if (w->focusPolicy() != Qt::NoFocus && !w->inherits("QScrollBar") && w->isVisibleTo(main.get()) &&
                !w->parentWidget()->inherits("QAbstractSpinBox") && !w->inherits("QHeaderView"))
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        // A level set opened: its levels, and no model before it was asked for.
        OpenWizardSet(SevenLevels());
        QCOMPARE(Rows()->rowCount(), 7);
        QVERIFY(Panel()->Button(Command::Append)->isEnabled());
        QCOMPARE(Properties()->txtName->text(), QString("ABC"));
        // F6 reaches the panels; Esc goes back to the text.
        Edit()->setFocus();
        for (int i = 0; i < 3 && QApplication::focusWidget() != Table(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Table()));
        QTest::keyClick(Table(), Qt::Key_F6);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Properties()->txtAuthor));
        QTest::keyClick(Properties()->txtAuthor, Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Edit()));
    }

    void theTableShowsTheLevels() {
        OpenWizardSet(SevenLevels());
        QCOMPARE(Rows()->columnCount(), 6);
        QStringList headers;
        for (int c = 0; c < 6; ++c) headers << Rows()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(headers, QStringList({"No.", "Label", "Boss", "Enemies", "Pattern", "Shop after"}));
        QStringList rows;
        for (int r = 0; r < Rows()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 6; ++c) cells << Rows()->index(r, c).data().toString();
            rows << cells.join('|');
        }
        QCOMPARE(rows, QStringList({"1|lev1|Plain|5|ZigZag|", "2|lev2|Plain|5|ZigZag|", "3|lev3|Boss|||Shop",
                                    "4|lev4|Plain|5|ZigZag|", "5|lev5|Plain|5|ZigZag|", "6|lev6|Boss|||Shop",
                                    "7|lev7|Plain|5|ZigZag|"}));
        QCOMPARE(Cell(2, Column::KindColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(Cell(0, Column::KindColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // A pattern shows its flight path; a boss level has no enemies to change.
        QVERIFY(!Cell(0, Column::PatternColumn).data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(Rows()->flags(Cell(0, Column::EnemiesColumn)) & Qt::ItemIsEditable);
        QVERIFY(!(Rows()->flags(Cell(2, Column::EnemiesColumn)) & Qt::ItemIsEditable));
        QVERIFY(Rows()->flags(Cell(2, Column::KindColumn)) & Qt::ItemIsUserCheckable);
        QCOMPARE(Cell(2, Column::EnemiesColumn).data(Qt::AccessibleTextRole).toString(), QString("none"));
        QVERIFY(Panel()->Note()->text().startsWith("7 levels. The level table is the wizard's"));
    }

    // Every plain level of a wizard's custom set from 5 to 7 enemies: the
    // wizard's own set with 7, as one step.
    void enemiesForEverySelectedLevel() {
        const QString before = OpenWizardSet(SevenLevels());
        Table()->setFocus();
        QTest::keyClick(Table(), Qt::Key_A, Qt::ControlModifier); // every level, the bosses too
        QCOMPARE(Panel()->SelectedRows().size(), size_t(7));
        TypeEnemies(0, "7");
        const QString seven = Wizard(fixtures::Custom("7", "7", "3", "ZigZag"));
        QCOMPARE(Lines(), seven.split('\n'));
        QCOMPARE(Window()->windowTitle(), root->Build("SET.crv") + " *");
        UndoRedoOneStep(before, seven);
        // An editor opened and left as it was changes nothing.
        main->mnuEditUndo->trigger();
        Select({0, 1});
        auto* spin = OpenEditor<QSpinBox>(1, Column::EnemiesColumn);
        QVERIFY(spin);
        QTest::keyClick(spin, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!Table()->indexWidget(Cell(1, Column::EnemiesColumn)), 60000);
        QCOMPARE(Text(), before);
        QVERIFY(!Window()->IsChanged());
        // Outside a byte's 0..255: written as given, with a warning.
        Select({3});
        TypeEnemies(3, "300");
        QCOMPARE(Cell(3, Column::EnemiesColumn).data().toInt(), 300);
        QVERIFY(Cell(3, Column::EnemiesColumn).data(Qt::ToolTipRole).toString().contains("keeps 44 (the low byte)"));
        QVERIFY(!Cell(3, Column::EnemiesColumn).data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(Panel()->Note()->text().startsWith("Level 4: 300 enemies: a .db byte holds 0 to 255"));
        QVERIFY(Text().contains("lev4:    .db    300\n    .db    10,200,3\n"));
        QCOMPARE(Cell(3, Column::EnemiesColumn).data(Qt::EditRole).toInt(), 300);
        // The spin box holds the 16-bit range.
        spin = OpenEditor<QSpinBox>(3, Column::EnemiesColumn);
        QCOMPARE(spin->minimum(), -32768);
        QCOMPARE(spin->maximum(), 32767);
        QTest::keyClick(spin, Qt::Key_Escape);
    }

    void bossAndPatternInPlace() {
        const QString before = OpenWizardSet(SevenLevels());
        // Space on the boss box of level 2: a boss level, one step.
        Select({1}, Column::KindColumn);
        Table()->setFocus();
        QTest::keyClick(Table(), Qt::Key_Space);
        const QString boss = After(before, {[](auto& m) { return vantrel::LevelEdits::Set(m, {2}, {true, {}, {}}); }});
        UndoRedoOneStep(before, boss);
        QCOMPARE(Cell(1, Column::KindColumn).data().toString(), QString("Boss"));
        // And back: plain again, with its neighbour's enemies and pattern.
        QTest::keyClick(Table(), Qt::Key_Space);
        QCOMPARE(Lines(), before.split('\n'));
        // Five levels at once get Circle; the bosses among the selection stay bosses.
        Select({0, 1, 2, 3, 4, 5});
        ChoosePattern(4, "Circle");
        const QString circle =
            After(before, {[this](auto& m) {
                      return vantrel::LevelEdits::Set(m, {1, 2, 4, 5}, {{}, {}, QString("Circle")}, Context());
                  }});
        UndoRedoOneStep(before, circle);
        // "No Pattern" takes the pattern away (the level keeps the custom shape).
        Select({6});
        ChoosePattern(6, "No Pattern");
        QVERIFY(Text().contains("lev7:    .db    5\n    .db    10,2,3\n    .db    10,2,3\n    .db    0\n"));
        QCOMPARE(Cell(6, Column::PatternColumn).data().toString(), QString("No Pattern"));
        // The list: the kit's patterns with their paths, then "No Pattern".
        auto* combo = OpenEditor<QComboBox>(0, Column::PatternColumn);
        QStringList names;
        for (int i = 0; i < combo->count(); ++i) names << combo->itemText(i);
        QCOMPARE(names, QStringList({"Circle", "Figure_8", "Huge_Oval", "Oval", "ZigZag", "No Pattern"}));
        QVERIFY(!combo->itemIcon(0).isNull());
        QVERIFY(combo->itemIcon(5).isNull());
        QVERIFY(!combo->accessibleName().isEmpty());
        QTest::keyClick(combo, Qt::Key_Escape);
    }

    void aPatternOfTheSetsOwn() {
        // A label of the level set's own, drawn from its steps too.
        QString text = Wizard(SevenLevels());
        text.replace(";Patterns File", "Wave:\n    .db    4\n    .db    2,1, 2,-1, -2,1, -2,-1\n\n;Patterns File");
        WriteFile(root->Build("OWN.crv"), text.toLatin1());
        OpenFile(root->Build("OWN.crv"));
        auto* combo = OpenEditor<QComboBox>(0, Column::PatternColumn);
        QVERIFY(combo);
        const int wave = combo->findText("Wave");
        QCOMPARE(wave, 5);
        QVERIFY(!combo->itemIcon(wave).isNull());
        QVERIFY(combo->itemData(wave, Qt::ToolTipRole).toString().contains("a label of the level set, 4 steps"));
        QTest::keyClick(combo, Qt::Key_Escape);
        ChoosePattern(0, "Wave");
        QVERIFY(Text().contains("    .dw    Wave,pattern"));
    }

    // Each command of the buttons and the menu on a wizard's set: the
    // model's operations (byte for byte), the new or moved levels selected
    // with the text cursor on the first one's record, one step each.
    void commandsAreOneStepEach() {
        namespace le = vantrel::LevelEdits;
        using vantrel::LevelChange;
        auto insert = [](int after, bool boss) -> Operation {
            return [after, boss](auto& m) {
                return le::Insert(m, after, boss ? LevelChange{true, {}, {}} : LevelChange{});
            };
        };
        auto move = [](int level, int to) -> Operation { return [=](auto& m) { return le::Move(m, level, to); }; };
        auto duplicate = [](int level) -> Operation { return [=](auto& m) { return le::Duplicate(m, level); }; };
        auto boss = [](std::vector<int> levels, bool on) -> Operation {
            return [=](auto& m) { return le::Set(m, levels, {on, {}, {}}); };
        };
        struct Case {
            const char* name;
            Command command;
            std::vector<int> selected, after;
            std::vector<Operation> operations;
        };
        const Case cases[] = {
            {"insert before level 3", Command::InsertBefore, {2}, {2}, {insert(2, false)}},
            {"insert after level 3", Command::InsertAfter, {2}, {3}, {insert(3, false)}},
            {"insert a boss level after level 1", Command::InsertBossAfter, {0}, {1}, {insert(1, true)}},
            {"append", Command::Append, {}, {7}, {insert(7, false)}},
            {"append a boss level", Command::AppendBoss, {4}, {7}, {insert(7, true)}},
            {"duplicate levels 2 and 5", Command::Duplicate, {1, 4}, {2, 6}, {duplicate(5), duplicate(2)}},
            {"delete levels 1 and 7", Command::Delete, {0, 6}, {0}, {[](auto& m) {
                 return le::Delete(m, {1, 7});
             }}},
            {"move levels 4 and 5 up", Command::MoveUp, {3, 4}, {2, 3}, {move(4, 3), move(5, 4)}},
            {"move levels 1 and 3 down", Command::MoveDown, {0, 2}, {1, 3}, {move(3, 4), move(1, 2)}},
            {"make levels 1 and 2 boss levels", Command::MakeBoss, {0, 1}, {0, 1}, {boss({1, 2}, true)}},
            {"make level 3 plain", Command::MakePlain, {2}, {2}, {boss({3}, false)}},
        };
        const QString before = OpenWizardSet(SevenLevels());
        for (const Case& c : cases) {
            Select(c.selected);
            QVERIFY2(Panel()->Action(c.command)->isEnabled(), c.name);
            Panel()->Action(c.command)->trigger();
            const QString expected = After(before, c.operations);
            QVERIFY2(!expected.startsWith("refused"), c.name);
            QVERIFY2(Text() == expected, c.name);
            QVERIFY2(Panel()->SelectedRows() == c.after, c.name);
            if (c.command < Command::MakeBoss)
                QVERIFY2(Edit()->textCursor().blockNumber() == Rows()->Level(c.after.front())->first, c.name);
            UndoRedoOneStep(before, expected);
            main->mnuEditUndo->trigger();
            QVERIFY2(Text() == before, c.name);
        }
        // What cannot be done is not offered.
        Select({0});
        QVERIFY(!Panel()->Action(Command::MoveUp)->isEnabled());
        QVERIFY(Panel()->Action(Command::MoveDown)->isEnabled());
        QVERIFY(!Panel()->Action(Command::MakePlain)->isEnabled());
        Select({});
        QVERIFY(!Panel()->Button(Command::Delete)->isEnabled());
    }

    // The keys of the table, the buttons and the context menu; deleting the
    // last level of a wizard's quick set of 7 gives the wizard's set of 6.
    void keysButtonsAndTheMenu() {
        const QString seven = OpenWizardSet(fixtures::Quick("7"));
        Select({6});
        Table()->setFocus();
        QTest::keyClick(Table(), Qt::Key_Delete);
        const QString six = Wizard(fixtures::Quick("6"));
        QCOMPARE(Lines(), six.split('\n'));
        UndoRedoOneStep(seven, six);
        // Ins inserts before, Ctrl+D duplicates, Alt+Up and Alt+Down move.
        Select({2});
        QTest::keyClick(Table(), Qt::Key_Insert);
        QCOMPARE(Rows()->rowCount(), 7);
        QCOMPARE(Panel()->SelectedRows(), Numbers({2}));
        QCOMPARE(Cell(3, Column::KindColumn).data().toString(), QString("Boss"));
        QTest::keyClick(Table(), Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(Panel()->SelectedRows(), Numbers({3}));
        QCOMPARE(Cell(2, Column::KindColumn).data().toString(), QString("Boss"));
        QTest::keyClick(Table(), Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(Cell(3, Column::KindColumn).data().toString(), QString("Boss"));
        QTest::keyClick(Table(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(Rows()->rowCount(), 8);
        for (int k = 0; k < 4; ++k) main->mnuEditUndo->trigger();
        QCOMPARE(Text(), six);
        // The buttons are the actions'.
        Panel()->Button(Command::Append)->click();
        QCOMPARE(Rows()->rowCount(), 7);
        QCOMPARE(Panel()->SelectedRows(), Numbers({6}));
        // The menu (the menu key): every command, in groups.
        QStringList menu;
        QTimer::singleShot(0, this, [&menu] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup) return;
            for (QAction* a : popup->actions()) menu << (a->isSeparator() ? QString("-") : a->text());
            popup->close();
        });
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), Table()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(Table(), &key);
        QCOMPARE(menu,
                 QStringList({"Insert Level Before", "Insert Level After", "Insert Boss Level After", "Append Level",
                              "Append Boss Level", "-", "Duplicate", "Delete", "Move Up", "Move Down", "-",
                              "Make Boss Level", "Make Plain Level", "-", "Level Set Properties..."}));
        QVERIFY(boxes->Boxes().empty());
    }

    // Rows dragged to another place: the drag's data dropped there.
    void dragMovesLevels() {
        const QString before = OpenWizardSet(SevenLevels());
        Select({0, 1});
        QMimeData* data = Rows()->mimeData(Table()->selectionModel()->selectedIndexes());
        QVERIFY(data->hasFormat(vantrel::LevelsTableModel::kMimeType));
        QVERIFY(Rows()->canDropMimeData(data, Qt::MoveAction, 5, 0, {}));
        // Between rows 5 and 6: levels 1 and 2 become levels 4 and 5.
        QVERIFY(Rows()->dropMimeData(data, Qt::MoveAction, 5, 0, {}));
        delete data;
        QCOMPARE(Panel()->SelectedRows(), Numbers({3, 4}));
        const QString moved = After(before, {[](auto& m) { return vantrel::LevelEdits::Move(m, 2, 5); },
                                             [](auto& m) { return vantrel::LevelEdits::Move(m, 1, 4); }});
        UndoRedoOneStep(before, moved);
        // Dropped below the last row: to the end.
        Select({2});
        data = Rows()->mimeData({Cell(2, Column::NumberColumn)});
        QVERIFY(Rows()->dropMimeData(data, Qt::MoveAction, -1, -1, {}));
        delete data;
        QCOMPARE(Panel()->SelectedRows(), Numbers({6}));
        // A drag from elsewhere, or of rows that are not there, moves nothing.
        QMimeData other;
        other.setText("lev1");
        QVERIFY(!Rows()->canDropMimeData(&other, Qt::MoveAction, 0, 0, {}));
        QMimeData stale;
        stale.setData(vantrel::LevelsTableModel::kMimeType, "3,99");
        QVERIFY(!Rows()->dropMimeData(&stale, Qt::MoveAction, 0, 0, {}));
        QVERIFY(Rows()->supportedDropActions() == Qt::MoveAction);
    }

    void theSelectionAndTheTextCursorFollowEachOther() {
        const QString text = OpenWizardSet(SevenLevels());
        const QStringList lines = text.split('\n');
        // A click on a row: the text cursor on its record.
        QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {},
                          Table()->visualRect(Cell(4, Column::LabelColumn)).center());
        QCOMPARE(Edit()->textCursor().blockNumber(), int(lines.indexOf("lev5:    .db    5")));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Table()));
        // The cursor in a record, or on a table entry: its level selected.
        PutCursorOn(int(lines.indexOf("lev2:    .db    5")) + 3);
        QCOMPARE(Panel()->SelectedRows(), Numbers({1}));
        QCOMPARE(Panel()->CurrentRow(), 1);
        PutCursorOn(int(lines.indexOf("    .dw    lev6")));
        QCOMPARE(Panel()->SelectedRows(), Numbers({5}));
        // The cursor there did not move on.
        QCOMPARE(Edit()->textCursor().blockNumber(), int(lines.indexOf("    .dw    lev6")));
        // Elsewhere: no level.
        PutCursorOn(0);
        QVERIFY(Panel()->SelectedRows().empty());
        // The table follows typing: 5 becomes 59 in level 2's record.
        QTextCursor c(Doc()->findBlockByNumber(int(lines.indexOf("lev2:    .db    5"))));
        c.movePosition(QTextCursor::EndOfBlock);
        Edit()->setTextCursor(c);
        QTest::keyClicks(Edit(), "9");
        QCOMPARE(Panel()->SelectedRows(), Numbers({1}));
        // Its count lines no longer match 59: kept as text now, with the reason.
        QCOMPARE(Cell(1, Column::KindColumn).data().toString(), QString("Kept as text"));
        QTest::keyClick(Edit(), Qt::Key_Backspace);
        QCOMPARE(Cell(1, Column::EnemiesColumn).data().toInt(), 5);
        // A whole new text (Open) reads anew.
        main->OpenLevelSet(root->Build("SET.crv"));
        QCOMPARE(Rows()->rowCount(), 7);
    }

    void levelsKeptAsTextAreReadOnly() {
        QVERIFY(QFile::copy(QStringLiteral(LEVEL_FIXTURES "/handmade.crv"), root->Build("HAND.crv")));
        const QString before = OpenFile(root->Build("HAND.crv"));
        QCOMPARE(Rows()->rowCount(), 4);
        const int row = 3; // the table names intro a second time
        QCOMPARE(Cell(row, Column::KindColumn).data().toString(), QString("Kept as text"));
        const QString reason = Rows()->Level(row)->reason;
        QVERIFY(!reason.isEmpty());
        QCOMPARE(Cell(row, Column::LabelColumn).data(Qt::ToolTipRole).toString(), reason);
        for (int c = 0; c < Column::ColumnCount; ++c)
            QVERIFY(!(Rows()->flags(Cell(row, Column(c))) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)));
        QVERIFY(!Rows()->setData(Cell(row, Column::EnemiesColumn), 9, Qt::EditRole));
        Select({row});
        QVERIFY(Panel()->Note()->text().contains(reason));
        QVERIFY(Panel()->Note()->text().endsWith("Mend its record in the text to edit it here."));
        QVERIFY(!Panel()->Action(Command::MakeBoss)->isEnabled());
        // A change of the selection that takes it in is refused, with the model's message.
        Select({0, row});
        QVERIFY(!Panel()->ChangeLevels(row, {true, {}, {}}));
        QCOMPARE(BoxTexts().size(), 1);
        QVERIFY(BoxTexts()[0].startsWith("Level 4 is kept as text ("));
        QCOMPARE(boxes->Boxes()[0].title, std::string("Corvane Level Editor"));
        QCOMPARE(Text(), before);
        // The others of the selection change without it.
        QVERIFY(Panel()->ChangeLevels(0, {true, {}, {}}));
        QCOMPARE(Cell(0, Column::KindColumn).data().toString(), QString("Boss"));
        Select({0});
        QVERIFY(Panel()->Note()->text().startsWith("4 levels. 1 is kept as text; select it to see why."));
        QVERIFY(Panel()->Note()->text().contains("made by hand"));
    }

    void refusalsSayWhyAndChangeNothing() {
        const QString before = OpenWizardSet(fixtures::Custom("3", "7", "9", "ZigZag"));
        Select({0, 1, 2});
        Panel()->Button(Command::Delete)->click();
        QCOMPARE(BoxTexts(), QStringList{"A level set needs at least one level: these are all 3 levels."});
        QCOMPARE(boxes->Boxes()[0].icon, platform::MsgIcon::Warning);
        QCOMPARE(Text(), before);
        QVERIFY(!Doc()->isUndoAvailable());
        QVERIFY(!Window()->IsChanged());
        // Several steps at once are tried whole first: nothing half done.
        // Level 1's count line edited by hand keeps it as text; duplicating
        // levels 1 and 3 makes the copy of level 3 first, then refuses.
        boxes->Clear();
        QTextCursor c(Doc()->findBlockByNumber(int(before.split('\n').indexOf("lev1:    .db    7")) + 1));
        c.movePosition(QTextCursor::EndOfBlock);
        c.insertText("0");
        const QString typed = Text();
        Select({0, 2});
        QVERIFY(!Panel()->Run(Command::Duplicate));
        QCOMPARE(BoxTexts().size(), 1);
        QVERIFY2(BoxTexts()[0].startsWith("Level 1 is kept as text ("), qPrintable(BoxTexts()[0]));
        QCOMPARE(Text(), typed);
        main->mnuEditUndo->trigger(); // the typing, not a part of the duplicates
        QCOMPARE(Text(), before);
    }

    void propertiesAreOneStepEach() {
        const QString before = OpenWizardSet(SevenLevels());
        Bench()->Menus()->mnuViewLevelSetProperties->trigger();
        vantrel::LevelSetPropertiesPanel* p = Properties();
        QCOMPARE(p->txtAuthor->text(), QString("Ann"));
        QCOMPARE(p->txtEmail->text(), QString("ann@example.org"));
        QCOMPARE(p->txtName->text(), QString("ABC"));
        QCOMPARE(p->spnPower->value(), 100);
        QCOMPARE(p->spnStrength->value(), 3);
        QCOMPARE(p->txtName->maxLength(), 8);
        // A new name: the name line, filled to 8, one step.
        p->txtName->setFocus();
        p->txtName->selectAll();
        QTest::keyClicks(p->txtName, "NEWSET");
        QTest::keyClick(p->txtName, Qt::Key_Return);
        fixtures::Answers renamed = SevenLevels();
        renamed.txtLevelName = "NEWSET";
        QCOMPARE(Text(), Wizard(renamed));
        UndoRedoOneStep(before, Text());
        // Ctrl+Z and Ctrl+Y in the box, with nothing typed there: the
        // text's Undo and Redo; with something typed, the box's own.
        const QString named = Text();
        QTest::keyClick(p->txtName, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Text(), before);
        QCOMPARE(p->txtName->text(), QString("ABC"));
        QTest::keyClick(p->txtName, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Text(), named);
        QTest::keyClicks(p->txtName, "Q");
        QTest::keyClick(p->txtName, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(p->txtName->text(), QString("NEWSET"));
        QCOMPARE(Text(), named);
        main->mnuEditUndo->trigger();
        QCOMPARE(p->txtName->text(), QString("ABC")); // the form follows
        // The boss data and the strength, with Tab.
        struct Case {
            QSpinBox* box;
            const char* typed;
            const char* answer;
        };
        for (const Case& c : {Case{p->spnPhase, "2", "phase"}, Case{p->spnPower, "90", "power"},
                              Case{p->spnStrength, "5", "strength"}}) {
            c.box->setFocus();
            c.box->selectAll();
            QTest::keyClicks(c.box, c.typed);
            QTest::keyClick(c.box, Qt::Key_Tab);
            QVERIFY2(Text().contains(QString("    .db    %1\n").arg(c.typed)), c.answer);
            main->mnuEditUndo->trigger();
            QCOMPARE(Text(), before);
        }
        // The author: the header's line.
        p->txtAuthor->setFocus();
        p->txtAuthor->selectAll();
        QTest::keyClicks(p->txtAuthor, "Bea");
        QTest::keyClick(p->txtAuthor, Qt::Key_Return);
        QVERIFY(Text().startsWith(";Programmed By: Bea\n;E-Mail: ann@example.org\n"));
        main->mnuEditUndo->trigger();
        // A name the model refuses: its message, and the box as it was.
        p->txtName->setFocus();
        p->txtName->selectAll();
        QTest::keyClicks(p->txtName, "A\"B");
        QTest::keyClick(p->txtName, Qt::Key_Return);
        QCOMPARE(BoxTexts(), QStringList{"The level set's name cannot hold control characters or a double quote."});
        QCOMPARE(p->txtName->text(), QString("ABC"));
        QCOMPARE(Text(), before);
        // Typing in the text shows in the form.
        const int name = int(before.split('\n').indexOf("    .db \"ABC     \""));
        QTextCursor c(Doc()->findBlockByNumber(name));
        c.setPosition(c.position() + 10);
        c.insertText("X");
        c.setPosition(c.position() + 4);
        c.deleteChar();
        QCOMPARE(p->txtName->text(), QString("AXBC"));
        // Kept as text: the boxes say so and cannot be changed.
        c.setPosition(Doc()->findBlockByNumber(name).position());
        c.insertText(" ");
        QVERIFY(!p->txtName->isEnabled());
        QVERIFY(p->txtName->toolTip().startsWith("The name line is kept as text"));
    }

    // Changes are saved by Save as typing is.
    void savedAsTypingIs() {
        OpenWizardSet(SevenLevels());
        Select({6});
        Panel()->Action(Command::Delete)->trigger();
        main->mnuFileSave->trigger();
        QCOMPARE(ReadFile(root->Build("SET.crv")),
                 Wizard(fixtures::Custom("6", "5", "3", "ZigZag")).toLatin1().replace("\n", "\r\n"));
        QVERIFY(!Window()->IsChanged());
    }

    // ---- the sprite editor's pictures in and out --------------------------------------------

    void picturesAsImages_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QStringList>("rows");
        // An exact picture, one pixel a cell.
        QImage exact(8, 8, QImage::Format_RGB32);
        exact.fill(Qt::white);
        exact.setPixel(0, 0, qRgb(0, 0, 0));
        exact.setPixel(7, 7, qRgb(100, 100, 100));
        exact.setPixel(3, 4, qRgb(200, 200, 200)); // light: clear
        QTest::newRow("8 by 8") << exact
                                << QStringList({"10000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                                                "00000000", "00000001"});
        // A larger one: each cell the mean of its 4 by 4 pixels.
        QImage large(32, 32, QImage::Format_RGB32);
        large.fill(Qt::white);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 32; ++x) large.setPixel(x, y, qRgb(0, 0, 0)); // row 0 dark
        for (int y = 4; y < 8; ++y)                                           // a quarter dark
            for (int x = 0; x < 4; ++x) large.setPixel(x, y, x % 2 || y % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        for (int y = 8; y < 12; ++y) // three quarters dark
            for (int x = 0; x < 4; ++x) large.setPixel(x, y, x % 2 && y % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        QTest::newRow("32 by 32, the mean of each cell's pixels")
            << large
            << QStringList(
                   {"11111111", "00000000", "10000000", "00000000", "00000000", "00000000", "00000000", "00000000"});
        // Transparent pixels are clear, whatever their colour.
        QImage clear(8, 8, QImage::Format_ARGB32);
        clear.fill(qRgba(0, 0, 0, 0));
        clear.setPixel(1, 1, qRgba(0, 0, 0, 255));
        QTest::newRow("transparent") << clear
                                     << QStringList({"00000000", "01000000", "00000000", "00000000", "00000000",
                                                     "00000000", "00000000", "00000000"});
    }
    void picturesAsImages() {
        QFETCH(QImage, image);
        QFETCH(QStringList, rows);
        const vantrel::SpriteBits bits = vantrel::SpriteFromImage(image, 8);
        QStringList got;
        for (int r = 0; r < 8; ++r) got << QString::number(bits.rows[r], 2).rightJustified(8, '0');
        QCOMPARE(got, rows);
        // And out again, one pixel a cell.
        const QImage out = vantrel::SpriteImage(bits);
        QCOMPARE(out.size(), QSize(8, 8));
        QCOMPARE(vantrel::SpriteFromImage(out, 8), bits);
    }

    void picturesInAndOutOfTheSpriteEditor() {
        const QStringList lines = OpenWizardSet(fixtures::Custom("4", "7", "2", "No Pattern")).split('\n');
        Bench()->Menus()->mnuViewSpriteEditor->trigger();
        vantrel::SpriteEditor* sprite = Bench()->Docks()->Sprite();
        const int enemy = int(lines.indexOf("img_enemy_1:"));
        PutCursorOn(enemy + 2);
        QVERIFY(sprite->TransferButton(vantrel::SpriteEditor::Transfer::Copy)->isEnabled());
        // Copy: the picture as an image on the clipboard.
        sprite->Grid()->setFocus();
        QTest::keyClick(sprite->Grid(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(vantrel::SpriteFromImage(QApplication::clipboard()->image(), 8), sprite->Grid()->Bits());
        // Paste: an image drawn in, one step.
        QImage diagonal(16, 16, QImage::Format_RGB32);
        diagonal.fill(Qt::white);
        for (int i = 0; i < 16; ++i) diagonal.setPixel(i, i, qRgb(0, 0, 0)), diagonal.setPixel(i ^ 1, i, qRgb(0, 0, 0));
        QApplication::clipboard()->setImage(diagonal);
        const QString before = Text();
        QTest::keyClick(sprite->Grid(), Qt::Key_V, Qt::ControlModifier);
        for (int r = 0; r < 8; ++r)
            QCOMPARE(Text().split('\n')[enemy + 2 + r], QString("    .db    %") + QString(8, '0').replace(r, 1, "1"));
        UndoRedoOneStep(before, Text());
        // Export as PNG, through the file prompt; Import it again.
        const QString png = root->Build("enemy.png");
        dialogs->Answer(png);
        sprite->TransferButton(vantrel::SpriteEditor::Transfer::Export)->click();
        QCOMPARE(dialogs->Requests().back().kind, vantrel::FilePromptRequest::Kind::Save);
        QCOMPARE(dialogs->Requests().back().filter, QString("PNG Images|*.png|All Files|*.*"));
        QCOMPARE(QImage(png).size(), QSize(8, 8));
        QCOMPARE(vantrel::SpriteFromImage(QImage(png), 8), sprite->Grid()->Bits());
        main->mnuEditUndo->trigger();
        dialogs->Answer(png);
        sprite->TransferButton(vantrel::SpriteEditor::Transfer::Import)->click();
        QCOMPARE(Text().split('\n')[enemy + 2], QString("    .db    %10000000"));
        // Cancelled: nothing; not an image, or a pipe: a message, nothing changed.
        const QString imported = Text();
        dialogs->Cancel();
        QVERIFY(!sprite->ImportPicture());
        WriteFile(root->Build("not.png"), "not an image");
        const QString fifo = root->Build("pipe.png");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        for (const QString& bad : {root->Build("not.png"), fifo}) {
            dialogs->Answer(bad);
            QVERIFY(!sprite->ImportPicture());
        }
        QCOMPARE(BoxTexts().size(), 2);
        QVERIFY(BoxTexts()[0].startsWith(
            QString("The picture could not be read from \"%1\".").arg(root->Build("not.png"))));
        QVERIFY(BoxTexts()[1].contains("It is a pipe (FIFO), not an image file."));
        QCOMPARE(Text(), imported);
        // The boss's halves side by side: 16 by 8 in and out.
        PutCursorOn(int(lines.indexOf("bossl:")) + 3);
        QCOMPARE(sprite->Grid()->Bits().columns, 16);
        QImage wide(16, 8, QImage::Format_RGB32);
        wide.fill(Qt::white);
        for (int r = 0; r < 8; ++r) wide.setPixel(15, r, qRgb(0, 0, 0));
        QVERIFY(sprite->PasteImage(wide));
        const QStringList after = Text().split('\n');
        QCOMPARE(after[lines.indexOf("bossr:") + 2], QString("    .db    %00000001"));
        QCOMPARE(after[lines.indexOf("bossl:") + 2], QString("    .db    %00000000"));
        QCOMPARE(vantrel::SpriteImage(sprite->Grid()->Bits()).size(), QSize(16, 8));
    }

    // ---- the whole walk ------------------------------------------------------------------------

    // A wizard's set: two levels added, one of them a boss level, enemies
    // and patterns of five levels at once, the set renamed; each step
    // undone and redone; saved; compiled with Ctrl+B into five programs.
    void fromTheWizardToFivePrograms() {
        LayKit();
        const QString made = OpenWizardSet(fixtures::Custom("6", "7", "3", "ZigZag"), "STARFALL.crv");
        QStringList texts{made};
        auto step = [&] { texts << Text(); };
        Table()->setFocus();
        Panel()->Button(Command::Append)->click();
        step();
        Panel()->Button(Command::Append)->click();
        step();
        Select({7}, Column::KindColumn);
        QTest::keyClick(Table(), Qt::Key_Space);
        step();
        Select({0, 1, 3, 4, 6});
        TypeEnemies(6, "9");
        step();
        ChoosePattern(6, "Oval");
        step();
        Bench()->Menus()->mnuViewLevelSetProperties->trigger();
        Properties()->txtName->setFocus();
        Properties()->txtName->selectAll();
        QTest::keyClicks(Properties()->txtName, "STARS2");
        QTest::keyClick(Properties()->txtName, Qt::Key_Return);
        step();
        QCOMPARE(texts.size(), 7);
        for (int k = 1; k < texts.size(); ++k) QVERIFY2(texts[k] != texts[k - 1], qPrintable(QString::number(k)));
        QCOMPARE(Rows()->rowCount(), 8);
        QCOMPARE(Cell(7, Column::KindColumn).data().toString(), QString("Boss"));
        for (int r : {0, 1, 3, 4, 6}) {
            QCOMPARE(Cell(r, Column::EnemiesColumn).data().toInt(), 9);
            QCOMPARE(Cell(r, Column::PatternColumn).data().toString(), QString("Oval"));
        }
        for (qsizetype k = texts.size() - 2; k >= 0; --k) {
            main->mnuEditUndo->trigger();
            QCOMPARE(Text(), texts[k]);
        }
        for (qsizetype k = 1; k < texts.size(); ++k) {
            main->mnuEditRedo->trigger();
            QCOMPARE(Text(), texts[k]);
        }
        main->mnuFileSave->trigger();
        QVERIFY(!Window()->IsChanged());
        Edit()->setFocus();
        QTest::keyClick(Edit(), Qt::Key_B, Qt::ControlModifier);
        frmCompile* compile = modGloabals::LoadedForm<frmCompile>();
        QVERIFY(compile);
        QTRY_VERIFY_WITH_TIMEOUT(compile->CompilesEnded() >= 1, 120000);
        QVERIFY2(compile->lblStatus->text() == "Compile Finished", qPrintable(compile->txtReport->toPlainText()));
        for (const char* program :
             {"83 plus/STARFALL.8xp", "83/STARFALL.83p", "86/STARFALL.86p", "85/STARFALL.85s", "82/STARFALL.82p"})
            QVERIFY2(QFile::exists(root->Build(program)), program);
    }
};

QTEST_MAIN(LevelsPanelWindow)
#include "levels_panel_test.moc"
