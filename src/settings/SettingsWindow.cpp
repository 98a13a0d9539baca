/*
 * Builds the settings window: a sidebar with one row per section beside an area that holds all the
 * pages, of which one is visible. The constructor builds every page up front, sending add() to the
 * page under construction, then makes the rows and shows the section used last. A click on a row
 * goes through pick() to show(), which switches pages, remembers the section and sizes the window.
 * The pages reach the rest of the application through two shared tables, services() and seams(),
 * which have to be filled before a window is made.
 */
#include "settings/SettingsWindow.h"

#include "app/account/AccountSignIn.h"
#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/ServerAPI.h"
#include "app/session/VaultSession.h"
#include "app/unlock/FingerprintUnlock.h"
#include "app/unlock/PinUnlock.h"
#include "app/views/Card.h"
#include "app/views/IconTile.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "design/controls/QNRow.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNSurface.h"
#include "design/surfaces/QNViews.h"
#include "design/tokens/QNType.h"
#include "design/windows/OffScreen.h"
#include "platform/SeamSlots.h"
#include "settings/SettingsPagesKit.h"
#include "text/VaultL.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

using VaultL::lt;

// Kept in memory only, so a new run of the application starts at Account again.
SettingsWindow::Section& remembered()
{
    static SettingsWindow::Section section = SettingsWindow::Section::account;
    return section;
}

// The property in which each sidebar row carries its section's number; the constructor writes it
// and pick() reads it back.
const char* const sectionProperty = "section";

} // namespace

// Sets the order in which pages are built and rows are listed. A new section also needs its case
// in title(), tip(), symbol() and buildPage(), and a higher upper limit in section().
QList<SettingsWindow::Section> SettingsWindow::allSections()
{
    return {Section::account, Section::security, Section::passwords, Section::codes, Section::apps};
}

// Turns a stored number back into a section. The range is tested first because casting an unlisted
// number would give a section that no switch here handles: 4 is accepted, -1 and 5 give none.
std::optional<SettingsWindow::Section> SettingsWindow::section(int rawValue)
{
    if (rawValue < 0 || rawValue > 4)
        return std::nullopt;
    return Section(rawValue);
}

QString SettingsWindow::title(Section section)
{
    switch (section) {
    case Section::account:
        return lt("Account", "الحساب");
    case Section::security:
        return lt("Security", "الأمان");
    case Section::passwords:
        return lt("Passwords", "كلمات المرور");
    case Section::codes:
        return lt("Codes and approvals", "الرموز والموافقات");
    case Section::apps:
        return lt("Apps and tools", "التطبيقات والأدوات");
    }
    return {};
}

QString SettingsWindow::tip(Section section)
{
    switch (section) {
    case Section::account:
        return lt("Your Quenor Account and safety words", "حساب Quenor وكلمات الأمان");
    case Section::security:
        return lt("Fingerprint and PIN unlock, Travel Mode, website icons and your Emergency Kit",
            "فتح القفل بالبصمة وبالرقم السري ووضع السفر وأيقونات المواقع ومجموعة الطوارئ");
    case Section::passwords:
        return lt("Offer to save passwords, and the sites it never offers on",
            "عرض حفظ كلمات المرور، والمواقع التي لا يعرضه فيها أبداً");
    case Section::codes:
        return lt("One-time codes from Quenor Ostrim, and the Yes before money moves",
            "الرموز لمرة واحدة من Quenor Ostrim، والموافقة قبل تحريك المال");
    case Section::apps:
        return lt(
            "Connected apps, Family, Chrome and the command line", "التطبيقات المتصلة والعائلة وChrome وسطر الأوامر");
    }
    return {};
}

QString SettingsWindow::symbol(Section section)
{
    switch (section) {
    case Section::account:
        return QStringLiteral("person.crop.circle");
    case Section::security:
        return QStringLiteral("lock.shield");
    case Section::passwords:
        return QStringLiteral("key");
    case Section::codes:
        return QStringLiteral("checkmark.shield");
    case Section::apps:
        return QStringLiteral("app.connected.to.app.below.fill");
    }
    return {};
}

// The sum of what stands side by side: the sidebar, the gap the constructor leaves between the two
// columns, the page, and the sheet's inset on both sides.
qreal SettingsWindow::windowWidth()
{
    return QNLayout::sidebarWidth + contentWidth + 2 * Sheet::inset + QNSpace::xl;
}

// The objects of the running application. The server API and the main view are functions, so they
// are looked up at each use; the main view gives null while there is no delegate or controller.
SettingsWindow::Services SettingsWindow::Services::live()
{
    Services live;
    live.session = &VaultSession::shared();
    live.signIn = &AccountSignIn::shared();
    live.pin = &PinUnlock::shared();
    live.touch = &FingerprintUnlock::shared();
    live.keys = &SecretKeyStore::shared();
    live.api = [] { return ServerAPI::make(); };
    live.relaunch = [] { VaultL::relaunch(); };
    live.mainView = []() -> MainViewHost* {
        AppDelegate* delegate = AppDelegate::shared();
        return delegate && delegate->controller() ? delegate->controller()->mainView() : nullptr;
    };
    return live;
}

// Made on first use and shared by all settings windows. The reference can be written to, so single
// services can be replaced; the pages test some of them for null.
SettingsWindow::Services& SettingsWindow::services()
{
    static Services services = Services::live();
    return services;
}

SettingsWindow::Seams& SettingsWindow::seams()
{
    static Seams seams;
    return seams;
}

SettingsWindow::Section SettingsWindow::lastSection()
{
    return remembered();
}

void SettingsWindow::setLastSection(Section section)
{
    remembered() = section;
}

// The order matters: show() goes through m_pages and m_rows, so both must be filled before it is
// called near the end.
SettingsWindow::SettingsWindow()
    : Sheet(windowWidth(), lt("Settings", "الإعدادات"), QString(), true)
{
    setObjectName(QStringLiteral("settingsWindow"));
    capHeight(tallestHeight);
    m_area = new QWidget;
    auto* areaLayout = new QGridLayout(m_area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    for (const Section section : allSections())
        buildPage(section);
    for (const Section section : allSections()) {
        // All pages share one grid cell and so lie on top of each other; show() leaves just one of
        // them visible.
        QWidget* page = m_pages.value(int(section));
        // The area's height follows the pages as show() sets it.
        areaLayout->addWidget(page, 0, 0, Qt::AlignTop);
    }

    auto* rows = new QWidget;
    auto* rowStack = new QVBoxLayout(rows);
    rowStack->setContentsMargins(int(QNSpace::s), int(QNSpace::s), int(QNSpace::s), int(QNSpace::s));
    rowStack->setSpacing(2);
    for (const Section section : allSections()) {
        auto* row = new QNRow(symbol(section), title(section), std::nullopt, std::nullopt, std::nullopt);
        row->setProperty(sectionProperty, int(section));
        row->setToolTip(tip(section));
        row->setAccessibleName(title(section));
        // The row itself is captured and pick() reads the section from it, so every row can use
        // the same handler.
        row->onClick = [this, row] { pick(row); };
        rowStack->addWidget(row);
        m_rows.insert(int(section), row);
    }
    rowStack->addStretch(1);
    QNCard* sidebar = QNCard::glass(QNRadius::card);
    sidebar->setTone(QNCard::Tone::sunken);
    sidebar->setFixedWidth(int(QNLayout::sidebarWidth));
    UI::pin(rows, sidebar);

    auto* both = new QWidget;
    auto* bothLayout = new QHBoxLayout(both);
    bothLayout->setContentsMargins(0, 0, 0, 0);
    bothLayout->setSpacing(int(QNSpace::xl));
    bothLayout->addWidget(sidebar);
    bothLayout->addWidget(m_area, 0, Qt::AlignTop);
    bothLayout->addStretch(1);
    Sheet::add(both, std::nullopt, true);

    show(lastSection());
    addButtons({UI::button(lt("Done", "تم"), false, QNButton::Size::regular, [this] { dismiss(); })});
}

SettingsWindow::~SettingsWindow() = default;

// Makes one page: its title, then the section's content. While m_building is set, add() fills this
// page instead of the sheet, which lets the section builders call add() without knowing where they
// are. Passwords, Codes and Apps come from slots; an empty slot leaves the title alone.
void SettingsWindow::buildPage(Section section)
{
    auto* page = new QWidget;
    page->setFixedWidth(int(contentWidth));
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(int(QNSpace::m));
    m_building = stack;
    m_buildingPage = page;
    add(Brand::displayLabel(title(section), 17, QN::text()), 14, true);
    switch (section) {
    case Section::account:
        buildAccount();
        break;
    case Section::security:
        buildSecurity();
        break;
    case Section::passwords:
        if (seams().passwordsPage)
            seams().passwordsPage(*this);
        break;
    case Section::codes:
        if (seams().codesPage)
            seams().codesPage(*this);
        break;
    case Section::apps:
        if (seams().appsPage)
            seams().appsPage(*this);
        break;
    }
    // Takes up the spare height, so a short page keeps its content at the top when the area is as
    // tall as the longest page.
    stack->addStretch(1);
    // Ends the redirection; otherwise a later add() would still land on this finished page.
    m_building = nullptr;
    m_buildingPage = nullptr;
    m_pages.insert(int(section), page);
}

// Adds to the page being built, or to the sheet itself when none is. With full the view takes the
// page's whole width; without it the view keeps its own width at the leading edge, which is the
// right one in Arabic.
void SettingsWindow::add(QWidget* view, std::optional<qreal> spacing, bool full)
{
    if (!m_building) {
        Sheet::add(view, spacing, full);
        return;
    }
    if (full)
        m_building->addWidget(view);
    else
        m_building->addWidget(view, 0, Qt::AlignLeading);
    // The page's gap is 12; a larger space after this view is made up by a spacer, a smaller one
    // by taking the difference back.
    if (spacing)
        m_building->addSpacing(int(*spacing - QNSpace::m));
}

// Shows one page, marks its row and remembers the section for the next window. The hidden pages
// are measured too, because the height of the area depends on the tallest of them.
void SettingsWindow::show(Section section)
{
    setLastSection(section);
    m_shown = section;
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it)
        it.value()->setVisible(it.key() == int(section));
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it)
        it.value()->setSelected(it.key() == int(section));
    // The pages area is as tall as the tallest page while that fits the window, so switching
    // never makes it jump; once the tallest would scroll (Arabic sets taller), each page takes
    // its own height, and a short page never scrolls for a long one.
    const auto heightOf = [](QWidget* page) {
        // Wrapped text gets taller as it gets narrower, so such a page is measured at its real
        // width; the size hint alone could be off. The hint's width stands in while the page has
        // none.
        const QLayout* layout = page->layout();
        const int width = page->width() > 0 ? page->width() : page->sizeHint().width();
        return layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : page->sizeHint().height();
    };
    int tallestPage = 0;
    for (QWidget* page : std::as_const(m_pages))
        tallestPage = std::max(tallestPage, heightOf(page));
    // The minimum left by the previous section has to go first, or it would be counted in
    // contentHeight() below.
    m_area->setMinimumHeight(0);
    const QWidget* shownPage = m_pages.value(int(section));
    // What the window needs besides the page. If the content is 700 high and the shown page 400,
    // 300 lies around it; with a tallest page of 500 the area is held at 500 only if 800 fits
    // within tallest().
    const int around = contentHeight() - (shownPage ? heightOf(const_cast<QWidget*>(shownPage)) : 0);
    if (around + tallestPage <= tallest())
        m_area->setMinimumHeight(tallestPage);
    // Comes last, so that the window is sized with the new minimum in place.
    fit();
}

// Handles a click on a sidebar row. A null row, or one whose property is missing or out of range,
// is ignored and the current page stays.
void SettingsWindow::pick(QNRow* row)
{
    if (!row)
        return;
    bool ok = false;
    const int raw = row->property(sectionProperty).toInt(&ok);
    const std::optional<Section> chosen = ok ? section(raw) : std::nullopt;
    if (!chosen)
        return;
    show(*chosen);
    // Only the page's direct children are animated, so a card moves as one piece with its
    // contents. isHidden() leaves out just the views that were hidden on purpose, whether or not
    // the window is on screen yet.
    QList<QWidget*> views;
    if (QWidget* shownPage = page(*chosen))
        for (QWidget* child : shownPage->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isHidden())
                views.append(child);
    QNMotion::stagger(views, 4, 0.03);
}

// The window the settings belong to: the parent's top-level window, or, without a parent, the one
// openOver() recorded with setOwner(). Can be null.
QWidget* SettingsWindow::owner() const
{
    if (QWidget* parent = parentWidget())
        return parent->window();
    return m_owner.data();
}

// Opens a new settings window over the window that contains the given widget. Without one it
// returns null, except off screen, where the sheet is built all the same. The owner is set before
// present(), so it is already known when the sheet appears.
SettingsWindow* SettingsWindow::openOver(QWidget* over)
{
    QWidget* window = over ? over->window() : nullptr;
    if (!window && !OffScreen::on())
        return nullptr;
    auto* sheet = new SettingsWindow;
    sheet->setOwner(window);
    sheet->present(over);
    return sheet;
}

// The constructor shows lastSection(), so the section has to be set before the window is made. It
// stays remembered even when no window opens.
SettingsWindow* SettingsWindow::openOver(QWidget* over, Section section)
{
    setLastSection(section);
    return openOver(over);
}

// Passes on to the shared card so that all pages look alike; note that the last two arguments
// change places on the way.
QWidget* SettingsWindow::settingCard(const QString& symbolName, const QString& titleText, const QString& detail,
    QWidget* control, Qt::Alignment align, int detailLines)
{
    return SettingsPagesKit::card(symbolName, titleText, detail, control, detailLines, align);
}

bool SettingsWindow::siteIconsOn()
{
    return AppConfig::siteIconsOn();
}

void SettingsWindow::setSiteIconsOn(bool on)
{
    AppConfig::setSiteIconsOn(on);
}

RARIV_INSTALLED(SettingsWindow::services())
RARIV_INSTALLED(SettingsWindow::seams())
