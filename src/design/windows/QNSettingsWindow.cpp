/*
 * Builds the window once and swaps only the content of its page column. A click or key on a
 * sidebar item calls show(), which records the page id, marks the item, clears the column and
 * fills it with views freshly made by that page. The title and help labels survive each swap,
 * while the other views are thrown away, so a page must keep its state outside its views. The
 * sidebar items recompute their look when hover or selection changes, and painting then uses the
 * stored result.
 */
#include "design/windows/QNSettingsWindow.h"

#include "text/QNLanguage.h"
#include "design/tokens/QNTone.h"
#include "design/display/QNNotice.h"
#include "design/windows/QNWindowStyle.h"
#include "design/tokens/QNSymbol.h"
#include "design/tokens/QNType.h"
#include "design/surfaces/QNViews.h"
#include "design/surfaces/ScrollArea.h"
#include "platform/SharedSettings.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

QNFlippedStack::QNFlippedStack(QWidget* parent)
    : QWidget(parent)
{
    m_stack = new QVBoxLayout(this);
    m_stack->setAlignment(Qt::AlignTop);
}

namespace {
QString localized(const QString& english)
{
    return QNLanguage::lookup(english, QStringLiteral("Localizable"));
}
} // namespace

QNSettingsWindow::QNSettingsWindow(const QString& appName, const std::optional<QString>& own,
    QList<QNSettingsPage> pages, std::shared_ptr<SettingsStore> defaults, QObject* parent)
    : QObject(parent)
    , m_pages(std::move(pages))
    , m_own(own)
    , m_defaults(std::move(defaults))
{
    Q_ASSERT(!m_pages.isEmpty());
    m_pageHelp = new QNLabel({}, QNType::body(), QN::text2());
    m_pageHelp->setWordWrap(true);
    m_pageHelp->setMaximumWidth(pageWidth);
    m_pageTitle = new QNLabel({}, QNType::page(), QN::text());

    m_current = m_pages.first().id;
    // Without a store the remembered id is empty, and the first page stays chosen unless a page
    // has an empty id.
    const QString remembered = m_defaults ? m_defaults->value(rememberKey).toString() : QString();
    for (const QNSettingsPage& page : m_pages)
        if (page.id == remembered)
            m_current = page.id;

    m_window = new QWidget(nullptr, Qt::Window);
    // The name goes in after translation, so each language can place it where it belongs.
    m_window->setWindowTitle(localized(QStringLiteral("%@ Settings")).replace(QStringLiteral("%@"), appName));
    m_window->resize(size);
    m_window->setMinimumSize(minSize);
    QNWindow::style(m_window);

    auto* sidebar = new QNTintedView(QN::sunken(), 0);
    sidebar->setFixedWidth(240);
    m_list = new QVBoxLayout;
    m_list->setSpacing(2);
    m_list->setContentsMargins(12, 54, 12, 12);
    auto* sideColumn = new QVBoxLayout(sidebar);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->addLayout(m_list);
    sideColumn->addStretch(1);
    sidebar->setAccessibleName(localized(QStringLiteral("Settings pages")));
    for (const QNSettingsPage& page : m_pages) {
        // The id is copied because the callback outlives this loop, and the QPointer makes a press
        // do nothing once the settings object is gone.
        QPointer<QNSettingsWindow> self(this);
        const QString id = page.id;
        auto* item = new QNSettingsSidebarItem(page.title, page.symbol, [self, id] {
            if (self)
                self->show(id);
        });
        m_items.insert(page.id, item);
        m_list->addWidget(item);
    }

    m_page = new QNFlippedStack;
    // Both labels become children of the page here, so they have an owner even while show() has
    // them out of the layout.
    m_pageTitle->setParent(m_page);
    m_pageHelp->setParent(m_page);
    // With no spacing of its own, the stack shows just the gaps that show() adds: 4 above the help
    // text and 24 above each view.
    m_page->stack()->setSpacing(0);
    // The top margin of 54 equals the sidebar list's, so the title and the first item start level.
    // At the default width of 880, the 240 sidebar and the two side margins leave at most 576 for
    // views capped at 560; at the minimum of 760 they leave at most 456, so views get narrower.
    m_page->stack()->setContentsMargins(32, 54, 32, 32);
    m_scroll = new QScrollArea;
    ScrollArea::setUp(m_scroll);
    m_scroll->setWidget(m_page);

    auto* row = new QHBoxLayout(m_window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(sidebar);
    row->addWidget(new QNDivider(true));
    row->addWidget(m_scroll, 1);

    // Runs only now because show() uses the sidebar items, the page and the scroll area. It also
    // writes the chosen id to the store, replacing a remembered id that no longer exists.
    show(m_current);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // For a free area of 1920 by 1040 at the origin, the 880 by 580 frame lands at (520, 230).
        // Without a screen the position is left to the window system.
        QRect frame(QPoint(), size);
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
}

QNSettingsWindow::~QNSettingsWindow()
{
    // The window has no parent, so it is deleted here along with everything inside it. If it is
    // already gone the QPointer is null and the delete does nothing.
    delete m_window.data();
}

void QNSettingsWindow::show(const QString& id)
{
    const auto found = std::find_if(m_pages.begin(), m_pages.end(), [&](const auto& p) { return p.id == id; });
    if (found == m_pages.end())
        return;
    const QNSettingsPage& page = *found;
    m_current = page.id;
    if (m_defaults)
        m_defaults->setValue(rememberKey, page.id);
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        it.value()->setSelected(it.key() == page.id);

    QVBoxLayout* stack = m_page->stack();
    // Deleting a layout item leaves its widget alive, so old views are removed separately.
    // deleteLater() waits for the event loop, which lets a view whose own signal led here finish
    // first. Gaps have no widget and go with their item.
    while (QLayoutItem* old = stack->takeAt(0)) {
        if (QWidget* w = old->widget(); w && w != m_pageTitle && w != m_pageHelp)
            w->deleteLater();
        delete old;
    }
    m_pageTitle->setText(page.title);
    m_pageHelp->setText(page.help.value_or(QString()));
    stack->addWidget(m_pageTitle);
    if (page.help) {
        stack->addSpacing(4);
        stack->addWidget(m_pageHelp);
        m_pageHelp->show();
    } else {
        // Out of the layout the label is still a child of the page and would be drawn at its old
        // place unless hidden.
        m_pageHelp->hide();
    }
    if (page.make) {
        // Adding a view to the stack makes it a child of the page, which then owns it until the
        // next switch deletes it.
        for (QWidget* view : page.make()) {
            stack->addSpacing(24);
            view->setMaximumWidth(pageWidth);
            stack->addWidget(view);
        }
    }
    // The pages share one scroll area, so the position left by the previous page must be reset.
    m_scroll->verticalScrollBar()->setValue(0);
    m_page->setAccessibleName(page.title);
}

void QNSettingsWindow::present(const std::optional<QString>& page)
{
    // An unknown id leaves the current page in place, and the window still comes forward.
    if (page)
        show(*page);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

QRect QNSettingsWindow::zoomFrame() const
{
    QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// QNSettingsSidebarItem

QNSettingsSidebarItem::QNSettingsSidebarItem(
    const QString& title, const QString& symbol, std::function<void()> pressed, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_symbol(symbol)
    , m_pressed(std::move(pressed))
{
    setFixedHeight(32);
    setFocusPolicy(Qt::StrongFocus);
    m_icon = new QLabel;
    m_icon->setFixedSize(18, 18);
    m_icon->setAlignment(Qt::AlignCenter);
    m_label = new QLabel;
    // Plain text keeps a title containing markup characters as written.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    setAccessibleName(title);
    ready();
}

void QNSettingsSidebarItem::setSelected(bool selected)
{
    m_selected = selected;
    repaintLook();
}

void QNSettingsSidebarItem::paintStep()
{
    // Selection wins over hover, so pointing at the chosen item doesn't change its background. The
    // colours are resolved to fixed values here, so a change of look needs this step to run again.
    m_background = m_selected ? QN::accentSoft().resolved()
        : m_hovering          ? QN::hover().resolved()
                              : QColor(Qt::transparent);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, (m_selected ? QN::accentText() : QN::text()).resolved());
    m_label->setPalette(pal);
    m_label->setFont(m_selected ? QNType::bodyStrong() : QNType::body());
    const auto image = QNSymbol::image(m_symbol, 15, QFont::Medium);
    const QColor tint = (m_selected ? QN::accentText() : QN::text2()).resolved();
    // A symbol without an image clears the icon, and the fixed 18 by 18 label keeps the title in
    // line with the others.
    m_icon->setPixmap(image ? image->pixmap(tint, devicePixelRatioF()) : QPixmap());
}

void QNSettingsSidebarItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QNLayerStyle s;
    s.background = m_background;
    s.cornerRadius = 10;
    QNKit::drawLayer(p, QRectF(rect()), s);
}

void QNSettingsSidebarItem::enterEvent(QEnterEvent* e)
{
    QNKitView<QWidget>::enterEvent(e);
    m_hovering = true;
    repaintLook();
}

void QNSettingsSidebarItem::leaveEvent(QEvent* e)
{
    QNKitView<QWidget>::leaveEvent(e);
    m_hovering = false;
    repaintLook();
}

// Accepting the press makes Qt send the matching release here even if the pointer has left the
// item, which is why the release checks its position.
void QNSettingsSidebarItem::mousePressEvent(QMouseEvent* e)
{
    // Nothing happens until the button comes up over the item.
    e->accept();
}

void QNSettingsSidebarItem::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_pressed)
        m_pressed();
}

void QNSettingsSidebarItem::keyPressEvent(QKeyEvent* e)
{
    // Return is the main key and Enter the one on the keypad. Other keys go to the base class.
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (m_pressed)
            m_pressed();
        return;
    }
    QNKitView<QWidget>::keyPressEvent(e);
}
