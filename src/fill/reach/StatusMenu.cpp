/*
 * Fills the tray menu in two stages and carries out its actions through FillHelper and the two
 * window services. The fixed items are added before the page in front is asked for; the header and
 * logins are put above them once the answer is there. Each login item carries only an index into
 * m_logins, so the list and the items on show have to come from the same rebuild.
 */
#include "fill/reach/StatusMenu.h"

#include "text/VaultL.h"
#include "fill/card/FillPill.h"
#include "fill/engine/FillHelper.h"

#include <QMenu>

StatusMenu::StatusMenu(FillHelper& engine, Services services)
    : m_engine(engine)
    , m_services(std::move(services))
{
}

QCoro::Task<void> StatusMenu::rebuild(QMenu* menu)
{
    // The number taken here tells this run, after its wait, whether another rebuild has started;
    // the QPointer tells it whether the menu still exists.
    const int generation = ++m_generation;
    QPointer<QMenu> kept(menu);
    menu->clear();
    const bool unlocked = m_engine.unlocked();
    QAction* open = menu->addAction(unlocked
            ? VaultL::t(QStringLiteral("Open Quenor Rariv"), QStringLiteral("افتح Quenor Rariv"))
            : VaultL::t(QStringLiteral("Unlock Quenor Rariv…"), QStringLiteral("افتح قفل Quenor Rariv…")));
    // The menu is the context object, so the connection ends with the menu and not with this
    // object, which must outlive it.
    QObject::connect(open, &QAction::triggered, menu, [this] { openVault(); });
    if (unlocked) {
        QAction* lock = menu->addAction(VaultL::t(QStringLiteral("Lock Now"), QStringLiteral("اقفل الآن")));
        QObject::connect(lock, &QAction::triggered, menu, [this] { lockNow(); });
    }
    QAction* floater = menu->addAction(
        VaultL::t(QStringLiteral("Show the Floating Rariv Button"), QStringLiteral("أظهر زر Rariv العائم")));
    floater->setCheckable(true);
    floater->setChecked(m_engine.showsFloater());
    QObject::connect(floater, &QAction::triggered, menu, [this] { toggleFloater(); });
    QAction* signIn
        = menu->addAction(VaultL::t(QStringLiteral("Sign In After Filling"), QStringLiteral("سجّل الدخول بعد الملء")));
    signIn->setCheckable(true);
    signIn->setChecked(m_engine.signsIn());
    QObject::connect(signIn, &QAction::triggered, menu, [this] { toggleSignIn(); });

    auto asked = m_engine.currentPage();
    const std::optional<QUrl> page = co_await std::move(asked);
    // A newer rebuild has already cleared the menu and added its own items, so going on here would
    // list logins twice or touch a deleted menu.
    if (!kept || generation != m_generation)
        co_return;
    m_page = page;
    m_logins.clear();
    // The vault may have been locked during the wait, so it is asked again before entries are
    // read. The fixed items then stand alone.
    if (!page || !m_engine.unlocked())
        co_return;
    const auto& services = m_engine.services();
    QList<VaultEntry> all = services.entries ? services.entries() : QList<VaultEntry> {};
    if (services.incoming)
        all += services.incoming();
    m_logins = FillPill::oneEach(FillHelper::loginsFor(all, *page));
    const std::optional<QString> host = FillHelper::hostOf(page);
    QList<QAction*> top;
    auto* header = new QAction(menu);
    header->setEnabled(false);
    if (!m_logins.isEmpty())
        header->setText(VaultL::t(QStringLiteral("Fill on "), QStringLiteral("املأ في ")) + host.value_or(QString()));
    else
        header->setText(VaultL::t(QStringLiteral("No login for "), QStringLiteral("لا دخول لـ "))
            + host.value_or(VaultL::t(QStringLiteral("this site"), QStringLiteral("هذا الموقع"))));
    top.append(header);
    for (int i = 0; i < m_logins.size(); ++i) {
        const VaultRecord& record = m_logins.at(i).record;
        // The item's own words, never translated.
        auto* item = new QAction(
            record.title + VaultL::dot() + record.value(QStringLiteral("Username")).value_or(QString()), menu);
        item->setData(i);
        QObject::connect(item, &QAction::triggered, menu, [this, i] { fill(i); });
        top.append(item);
    }
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    top.append(separator);
    // The first fixed item is the anchor: header, logins and separator go in front of it in the
    // order of the list.
    QAction* first = menu->actions().value(0);
    menu->insertActions(first, top);
}

void StatusMenu::fill(int index)
{
    if (m_engine.unlocked() && m_page && index >= 0 && index < m_logins.size()) {
        // The fill checks the page in front again itself.
        m_engine.fill(m_logins.at(index), *m_page);
        return;
    }
    // Reached when the vault was locked after the menu was built, or the index is out of range.
    // Emptying the list drops the entries, and the menu's other login items then fail the range
    // check too.
    m_logins.clear();
}

void StatusMenu::openVault()
{
    if (m_services.showMain)
        m_services.showMain();
}

void StatusMenu::lockNow()
{
    if (m_services.lock)
        m_services.lock();
}

void StatusMenu::toggleFloater()
{
    m_engine.setShowsFloater(!m_engine.showsFloater());
}

void StatusMenu::toggleSignIn()
{
    m_engine.setSignsIn(!m_engine.signsIn());
}
