/*
 * Builds a start page in the work area: a widget laid over the MDI area's viewport, kept at the
 * viewport's size by an event filter and beneath the child windows, holding a centred card that
 * scrolls when the area is small. The card's entries are StartItem buttons. Create and Open
 * trigger the actions given later through SetActions, the recent list is rebuilt from
 * RecentFilesMenu each time it changes, and the manual entry appears only when ManualPath finds
 * the manual on disk. SetShown hides or restores the page and, while it is shown, makes its Create
 * entry the main window's focus proxy.
 */
#include "workbench/StartPage.h"

#include "ui/FocusMarks.h"
#include "workbench/RecentFilesMenu.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#ifndef VANTREL_DOC_FROM_BIN
// The manual's folder relative to the executable's folder, unless the build defines it otherwise.
#define VANTREL_DOC_FROM_BIN "../share/doc/vantrel/docs"
#endif

namespace vantrel {

namespace {

QLabel* Heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text, so a heading is never read as markup.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// Wrapped text for the card, also never read as markup.
QLabel* Text(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// An item of the page: its title in bold over a description, in the
// window's own font (so larger fonts and scale factors make it larger),
// with an arrow before them; lit under the pointer, framed in the focus
// mark's colour while it has the keyboard. Space and Enter press it.
class StartItem : public QAbstractButton {
public:
    // Height for width lets the wrapped description take as many lines as the item's width needs.
    StartItem(const QString& title, const QString& description, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        SetDescription(description);
    }
    // The accessible name and description, the tooltip and the size all follow the description;
    // updateGeometry asks the layout to measure again, since the height depends on it.
    void SetDescription(const QString& description) {
        description_ = description;
        setAccessibleName(text());
        setAccessibleDescription(description);
        setToolTip(description);
        updateGeometry();
        update();
    }
    const QString& Description() const { return description_; }

    bool hasHeightForWidth() const override { return true; }
    // Margin, the bold title line, the description wrapped to the width left after the arrow
    // column and the right margin, then margin again. With a 15-pixel font, Margin is 5 and
    // TextLeft is 25, so at width 300 the description wraps at 270 pixels; 100000 is only a height
    // large enough never to cut it, and the max keeps the width at least 1.
    int heightForWidth(int width) const override {
        const int m = Margin();
        const QRect words = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - TextLeft() - m), 100000),
                                                       Qt::TextWordWrap, description_);
        return m + TitleFont().height() + words.height() + m;
    }
    // Wide enough for the whole title, and for the description up to about 48 average characters;
    // a longer description wraps rather than widening the item.
    QSize sizeHint() const override {
        const int width =
            TextLeft() +
            std::max(TitleFont().horizontalAdvance(text()),
                     std::min(fontMetrics().horizontalAdvance(description_), fontMetrics().averageCharWidth() * 48)) +
            Margin();
        return {width, heightForWidth(width)};
    }
    // Room for about 12 characters beside the arrow; no minimum height, since the height comes
    // from heightForWidth.
    QSize minimumSizeHint() const override { return {TextLeft() + fontMetrics().averageCharWidth() * 12, 0}; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // QAbstractButton presses on Space itself; Return and Enter are added here with the same
        // visible press.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            animateClick();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QPalette& pal = palette();
        // Inset by one and a half pixels so the two-pixel focus frame lies wholly inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        if (isDown() || underMouse()) {
            QColor lit = pal.color(QPalette::Highlight);
            // The highlight is stronger while pressed than while only under the pointer.
            lit.setAlpha(isDown() ? 70 : 35);
            p.setPen(Qt::NoPen);
            p.setBrush(lit);
            p.drawRoundedRect(box, 4, 4);
        }
        if (hasFocus()) {
            p.setPen(QPen(FocusMarkColour(pal), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 4, 4);
        }
        const int m = Margin();
        const QFontMetrics title = TitleFont();
        // The arrow, on the title's line.
        const int size = std::min(title.height(), style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this));
        const QIcon arrow = QIcon::fromTheme(QStringLiteral("go-next"), style()->standardIcon(QStyle::SP_ArrowRight));
        arrow.paint(&p, QRect(m, m + (title.height() - size) / 2, size, size), Qt::AlignCenter,
                    isEnabled() ? QIcon::Normal : QIcon::Disabled);
        p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        const int left = TextLeft();
        // A title too long for the width is cut with an ellipsis; the description below it wraps
        // instead.
        p.drawText(QRect(left, m, width() - left - m, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   title.elidedText(text(), Qt::ElideRight, width() - left - m));
        p.setFont(font());
        p.drawText(QRect(left, m + title.height(), width() - left - m, height() - m - title.height()),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, description_);
    }

private:
    // A third of the font's height, at least 4 pixels, so the spacing grows with the font.
    int Margin() const { return std::max(4, fontMetrics().height() / 3); }
    QFontMetrics TitleFont() const {
        QFont bold = font();
        bold.setBold(true);
        return QFontMetrics(bold, this);
    }
    // Margin, an arrow column as wide as the title line is tall, and margin again before the text.
    int TextLeft() const { return 2 * Margin() + TitleFont().height(); }

    QString description_;
};

// The object name is how the item is found by name, such as cmdStartCreate.
StartItem* Item(const QString& title, const QString& description, const char* name, QWidget* parent) {
    auto* item = new StartItem(title, description, parent);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

} // namespace

// The installed place, relative to the executable, comes first; a build that defines the source
// folder also looks there. The first existing file wins, as a cleaned absolute path; none gives an
// empty string, which hides the manual item.
QString StartPage::ManualPath() {
    QStringList candidates = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(VANTREL_DOC_FROM_BIN "/manual.md"))};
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
    // Resizable, so the holder takes the viewport's width and the card can be centred in it.
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);
    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    scroll_->setWidget(holder);
    holder->setAutoFillBackground(false); // (setWidget fills it)

    auto* card = new QFrame(holder);
    card_ = card;
    card->setObjectName(QStringLiteral("startPageCard"));
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Window);
    // At most about 72 average characters wide, so lines stay readable on a wide work area.
    card->setMaximumWidth(fontMetrics().averageCharWidth() * 72);
    // Stretches of 1, 4 and 1 keep the card centred; the stretch under it keeps it at the top.
    centre->addStretch(1);
    auto* column = new QVBoxLayout;
    column->addWidget(card);
    column->addStretch(1);
    centre->addLayout(column, 4);
    centre->addStretch(1);

    auto* rows = new QVBoxLayout(card);
    // One line's height serves as margin and gap, so the spacing follows the font.
    const int em = fontMetrics().height();
    rows->setContentsMargins(em, em, em, em);
    lblTitle_ = Heading(tr("Corvane Level Editor"), card);
    QFont big = lblTitle_->font();
    // Half as large again as the page's font; changeEvent repeats this when the font changes.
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
    // Hidden when no manual is found; a click looks for it again before opening it.
    cmdManual_->setVisible(!ManualPath().isEmpty());

    connect(cmdManual_, &QAbstractButton::clicked, this, [] {
        // The desktop's program for it, through the desktop's own handling.
        if (const QString path = ManualPath(); !path.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });
    // A click does nothing until SetActions has given an action.
    connect(cmdCreate_, &QAbstractButton::clicked, this, [this] {
        if (create_) create_->trigger();
    });
    connect(cmdOpen_, &QAbstractButton::clicked, this, [this] {
        if (open_) open_->trigger();
    });
    connect(recent_, &RecentFilesMenu::Changed, this, &StartPage::FillRecent);

    // The page follows the viewport's size through eventFilter.
    area_->viewport()->installEventFilter(this);
    FillRecent();
    Place();
    SetShown(true);
}

void StartPage::SetActions(QAction* create, QAction* open) {
    create_ = create;
    open_ = open;
    // A changed action may have new keys, so the descriptions are written again.
    for (QAction* a : {create, open})
        if (a) connect(a, &QAction::changed, this, &StartPage::UpdateKeys);
    UpdateKeys();
}

void StartPage::UpdateKeys() {
    // The keys of the menu items, as the menus show them.
    auto describe = [](QAbstractButton* button, QAction* action, const QString& text) {
        const QString keys = action ? action->shortcut().toString(QKeySequence::NativeText) : QString();
        static_cast<StartItem*>(button)->SetDescription(keys.isEmpty() ? text : tr("%1 (%2)").arg(text, keys));
    };
    describe(cmdCreate_, create_,
             tr("The level wizard asks for the name, the levels, the enemies and their pictures, and writes the "
                "level set"));
    describe(cmdOpen_, open_, tr("A level set (.crv) you have already"));
}

void StartPage::FillRecent() {
    // deleteLater rather than delete, so a button is not destroyed while it may still be inside
    // its own click.
    for (QAbstractButton* b : recentButtons_) b->deleteLater();
    recentButtons_.clear();
    // Each file gets an item named cmdStartRecent1, cmdStartRecent2 and so on, with its file name
    // as the title, its folder as the description and its full path for assistive technology.
    const QStringList paths = recent_->Files().Paths();
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        const QFileInfo file(path);
        auto* button = Item(file.fileName(), QDir::toNativeSeparators(file.absolutePath()),
                            QStringLiteral("cmdStartRecent%1").arg(i + 1).toLatin1().constData(), card_);
        button->setAccessibleDescription(QDir::toNativeSeparators(path));
        // The path is captured by value, so each button opens its own file however the list
        // changes later.
        connect(button, &QAbstractButton::clicked, this, [this, path] { recent_->Open(path); });
        recentRows_->addWidget(button);
        recentButtons_.append(button);
    }
    // The note shows only while the list is empty.
    lblNoRecent_->setVisible(paths.isEmpty());
    // Tab from the top: Create, Open, the recent level sets, the manual.
    QWidget* before = cmdOpen_;
    // New buttons come after cmdManual_ in creation order and would fall after it in tab order, so
    // each is chained after the one before.
    for (QAbstractButton* b : recentButtons_) {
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

// Covers the whole viewport, the area the child windows use.
void StartPage::Place() { setGeometry(area_->viewport()->rect()); }

bool StartPage::eventFilter(QObject* watched, QEvent* event) {
    // Only the viewport's resizes move the page; the event is passed on, never consumed.
    if (watched == area_->viewport() && event->type() == QEvent::Resize) Place();
    return QWidget::eventFilter(watched, event);
}

void StartPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the page is shown it goes back under the child windows.
    lower();
}

void StartPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The title's font was set explicitly and so does not follow the page's font; it is rebuilt
    // bold at one and a half times the new size.
    if (event->type() == QEvent::FontChange) {
        QFont big = font();
        big.setBold(true);
        big.setPointSizeF(big.pointSizeF() * 1.5);
        lblTitle_->setFont(big);
    }
}

} // namespace vantrel
