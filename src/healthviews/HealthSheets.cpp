/*
 * Gives the health sheets their common parts: a weak handle to the main view, a checked way to
 * open a site, short texts from a record, and a coroutine that makes a change and closes the
 * sheet. open() vets an address before it hands it to browser(). change() may outlive its sheet,
 * so it looks at a weak pointer before touching the sheet again, and its result tells the caller
 * whether to go on, for instance with an Undo offer.
 */
#include "healthviews/HealthSheets.h"

#include "app/launch/AppDelegate.h"
#include "app/main/MainViewHost.h"
#include "app/session/VaultSession.h"
#include "app/views/Card.h"
#include "platform/SeamSlots.h"
#include "text/VaultL.h"
#include "app/views/Sheet.h"
#include "app/views/SheetChange.h"
#include "app/views/UI.h"
#include "app/views/UsageBar.h"
#include "app/views/WrapLabel.h"
#include "core/sites/VaultSites.h"
#include "text/VaultTime.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QScrollArea>

namespace HealthSheets {

// The cast reaches the QObject side of the host so that QPointer can watch it. A null host, or one
// that is no QObject, leaves m_alive empty, and get() then returns null.
Owner::Owner(MainViewHost* host)
    : m_host(host)
    , m_alive(dynamic_cast<QObject*>(host))
{
}

MainViewHost* Owner::get() const
{
    return m_alive ? m_host : nullptr;
}

MainViewHost* mainView()
{
    AppDelegate* app = AppDelegate::shared();
    WindowController* main = app ? app->controller() : nullptr;
    return main ? main->mainView() : nullptr;
}

std::function<void(const QUrl&)>& browser()
{
    // The static is returned by reference, so assigning to browser() replaces the opener for later
    // calls of open().
    static std::function<void(const QUrl&)> opener = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    return opener;
}

bool open(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    // Both tests are needed: a custom scheme can carry a host, and an https address can lack one.
    if (!address.isValid() || address.host().isEmpty()
        || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")))
        return false;
    if (browser())
        browser()(address);
    return true;
}

QString host(const VaultRecord& record)
{
    return VaultSites::host(record.value(QStringLiteral("Website")).value_or(QString())).value_or(QString());
}

QString who(const VaultRecord& record)
{
    QStringList parts;
    const QString user = record.value(QStringLiteral("Username")).value_or(QString());
    if (!user.isEmpty())
        parts.append(user);
    const QString site = host(record);
    if (!site.isEmpty())
        parts.append(site);
    return VaultL::joined(parts);
}

QString failure(const std::exception& error)
{
    return UI::failure(error);
}

double now()
{
    return VaultTime::now();
}

Steps addSteps(Sheet* sheet, const QNColor& thirdColor, int thirdLines)
{
    Steps views {};
    views.progress = UI::label({}, QNType::Role::footnote, QFont::Normal, QN::text2());
    views.bar = new UsageBar;
    views.bar->setProgress(true);
    views.bar->setFixedHeight(6);
    views.bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sheet->add(UI::stack({views.progress, views.bar}, QNSpace::xs), std::nullopt, true);
    views.name = UI::label({}, QNType::Role::title, QFont::DemiBold);
    views.who = UI::label({}, QNType::Role::body, QFont::Normal, QN::text2());
    views.third = UI::label({}, QNType::Role::body, QFont::Normal, thirdColor, thirdLines);
    auto* card = new Card(QN::fill(), QNRadius::small);
    UI::pin(UI::stack({views.name, views.who, views.third}, QNSpace::xs), card, QNSpace::m);
    sheet->add(card, std::nullopt, true);
    return views;
}

QCoro::Task<bool> change(Sheet* sheet, VaultSession& session, std::function<QCoro::Task<void>()> work,
    std::function<void()> idle, std::function<void()> redraw)
{
    QPointer<Sheet> self(sheet);
    // idle is copied, not moved, because the success path below calls it again.
    if (!co_await SheetChange::run(sheet, session, std::move(work), idle, std::move(redraw)))
        co_return false;
    if (self) {
        idle();
        self->dismiss();
    }
    // A sheet closed meanwhile still gives true, since the changes went through.
    co_return true;
}

} // namespace HealthSheets

RARIV_LONE_SLOT(HealthSheets::browser)
