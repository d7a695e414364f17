#include "workbench/StartPage.h"

#include "workbench/RecentFilesMenu.h"

#include <QAction>
#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#ifndef VANTREL_DOC_FROM_BIN
#define VANTREL_DOC_FROM_BIN "../share/doc/vantrel/docs"
#endif

namespace vantrel {

namespace {

QLabel* Heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QLabel* Text(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QCommandLinkButton* Item(const QString& title, const QString& description, const char* name, QWidget* parent) {
    auto* button = new QCommandLinkButton(title, description, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(title);
    button->setAccessibleDescription(description);
    button->setToolTip(description);
    return button;
}

} // namespace

QString StartPage::ManualPath() {
    QStringList candidates = {QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral(VANTREL_DOC_FROM_BIN "/manual.md"))};
#ifdef VANTREL_SOURCE_DOCS
    // A build that is not installed: the manual beside its sources.
    candidates << QStringLiteral(VANTREL_SOURCE_DOCS "/manual.md");
#endif
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile()) return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return {};
}

StartPage::StartPage(QMdiArea* area, RecentFilesMenu* recent)
    : QWidget(area->viewport()), area_(area), recent_(recent) {
    setObjectName(QStringLiteral("startPage"));
    setAccessibleName(tr("Start page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The work area's own colour around the page; the page scrolls when the
    // work area is smaller than it.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("startPageScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(holder);
    scroll_->setWidget(holder);

    auto* card = new QFrame(holder);
    card_ = card;
    card->setObjectName(QStringLiteral("startPageCard"));
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Window);
    card->setMaximumWidth(fontMetrics().averageCharWidth() * 72);
    centre->addStretch(1);
    auto* column = new QVBoxLayout;
    column->addWidget(card);
    column->addStretch(1);
    centre->addLayout(column, 4);
    centre->addStretch(1);

    auto* rows = new QVBoxLayout(card);
    const int em = fontMetrics().height();
    rows->setContentsMargins(em, em, em, em);
    lblTitle_ = Heading(tr("Corvane Level Editor"), card);
    QFont big = lblTitle_->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    lblTitle_->setFont(big);
    rows->addWidget(lblTitle_);
    rows->addWidget(Text(tr("Level sets for Corvane: made by the level wizard, edited as text and as levels, and "
                            "compiled for five calculators."),
                         card));
    rows->addSpacing(em / 2);

    rows->addWidget(Heading(tr("Start"), card));
    cmdCreate_ = Item(tr("Create a Level Set"),
                      tr("The level wizard asks for the name, the levels, the enemies and their pictures, "
                         "and writes the level set"),
                      "cmdStartCreate", card);
    cmdOpen_ = Item(tr("Open a Level Set..."), tr("A level set (.crv) you have already"), "cmdStartOpen", card);
    rows->addWidget(cmdCreate_);
    rows->addWidget(cmdOpen_);
    rows->addSpacing(em / 2);

    rows->addWidget(Heading(tr("Recent level sets"), card));
    recentRows_ = new QVBoxLayout;
    recentRows_->setSpacing(0);
    rows->addLayout(recentRows_);
    lblNoRecent_ = Text(tr("None yet: the level sets you open or save are listed here."), card);
    lblNoRecent_->setObjectName(QStringLiteral("lblStartNoRecent"));
    rows->addWidget(lblNoRecent_);
    rows->addSpacing(em / 2);

    rows->addWidget(Heading(tr("Where things are"), card));
    auto* levels = Text(tr("An open level set fills this area with its text. Its levels are in the Levels panel "
                           "(View > Levels), at the left of the window: a table to insert, move and change levels "
                           "in. Level Set Properties (View) holds its name and its boss; Build > Compile This "
                           "Level Set (Ctrl+B) makes the calculators' programs."),
                        card);
    levels->setObjectName(QStringLiteral("lblStartLevels"));
    rows->addWidget(levels);
    cmdManual_ = Item(tr("Read the Manual"), tr("The user manual: every window, menu and command of the editor"),
                      "cmdStartManual", card);
    rows->addWidget(cmdManual_);
    cmdManual_->setVisible(!ManualPath().isEmpty());

    connect(cmdManual_, &QCommandLinkButton::clicked, this, [] {
        // The desktop's program for it, through the desktop's own handling.
        if (const QString path = ManualPath(); !path.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });
    connect(cmdCreate_, &QCommandLinkButton::clicked, this, [this] {
        if (create_) create_->trigger();
    });
    connect(cmdOpen_, &QCommandLinkButton::clicked, this, [this] {
        if (open_) open_->trigger();
    });
    connect(recent_, &RecentFilesMenu::Changed, this, &StartPage::FillRecent);

    area_->viewport()->installEventFilter(this);
    FillRecent();
    Place();
    SetShown(true);
}

void StartPage::SetActions(QAction* create, QAction* open) {
    create_ = create;
    open_ = open;
    for (QAction* a : {create, open})
        if (a) connect(a, &QAction::changed, this, &StartPage::UpdateKeys);
    UpdateKeys();
}

void StartPage::UpdateKeys() {
    // The keys of the menu items, as the menus show them.
    auto describe = [](QCommandLinkButton* button, QAction* action, const QString& text) {
        const QString keys = action ? action->shortcut().toString(QKeySequence::NativeText) : QString();
        const QString description = keys.isEmpty() ? text : tr("%1 (%2)").arg(text, keys);
        button->setDescription(description);
        button->setAccessibleDescription(description);
        button->setToolTip(description);
    };
    describe(cmdCreate_, create_,
             tr("The level wizard asks for the name, the levels, the enemies and their pictures, and writes the "
                "level set"));
    describe(cmdOpen_, open_, tr("A level set (.crv) you have already"));
}

void StartPage::FillRecent() {
    for (QCommandLinkButton* b : recentButtons_) b->deleteLater();
    recentButtons_.clear();
    const QStringList paths = recent_->Files().Paths();
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        const QFileInfo file(path);
        auto* button = Item(file.fileName(), QDir::toNativeSeparators(file.absolutePath()),
                            QStringLiteral("cmdStartRecent%1").arg(i + 1).toLatin1().constData(), card_);
        button->setAccessibleDescription(QDir::toNativeSeparators(path));
        connect(button, &QCommandLinkButton::clicked, this, [this, path] { recent_->Open(path); });
        recentRows_->addWidget(button);
        recentButtons_.append(button);
    }
    lblNoRecent_->setVisible(paths.isEmpty());
    // Tab from the top: Create, Open, the recent level sets, the manual.
    QWidget* before = cmdOpen_;
    for (QCommandLinkButton* b : recentButtons_) {
        setTabOrder(before, b);
        before = b;
    }
    setTabOrder(before, cmdManual_);
}

void StartPage::SetShown(bool shown) {
    shown_ = shown;
    setVisible(shown);
    if (shown) {
        Place();
        lower(); // under every child window
    }
    // Where the main window would take the keyboard itself (at start, when
    // the last child window closes), the page's first button takes it.
    if (QWidget* main = window(); main && main != this)
        main->setFocusProxy(shown ? static_cast<QWidget*>(cmdCreate_) : nullptr);
}

void StartPage::Place() { setGeometry(area_->viewport()->rect()); }

bool StartPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_->viewport() && event->type() == QEvent::Resize) Place();
    return QWidget::eventFilter(watched, event);
}

void StartPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    lower();
}

void StartPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        QFont big = font();
        big.setBold(true);
        big.setPointSizeF(big.pointSizeF() * 1.5);
        lblTitle_->setFont(big);
    }
}

} // namespace vantrel
