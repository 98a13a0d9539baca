/*
 * Keeps a web-account sign-in in memory and mirrors it to a secret store, key by key. load() fills
 * the memory once, while write() and remove() change it at once and queue the same change for
 * drain(), the single coroutine that empties the queue. A browser link comes in through handle(),
 * which checks its state before storing anything, and a grant through keepFromTavio(). Both then
 * tell the sibling and start refresh(), which asks the site about the token.
 */
#include "app/account/AccountSignIn.h"

#include "app/launch/AppConfig.h"
#include "core/VaultError.h"
#include "platform/Detach.h"
#include "platform/SeamSlots.h"
#include "text/VaultL.h"
#include "design/messages/QNToast.h"
#include "platform/Codec.h"
#include "platform/crypto/Random.h"

#include <QCoroSignal>
#include <QDesktopServices>
#include <QPointer>
#include <QTimeZone>
#include <QUrlQuery>
#include <cstdio>

namespace {

// load() reads just these keys and forget() clears just these, so a value kept under another key
// would neither come back at the next start nor go away on sign-out.
const QStringList storedKeys
    = {QStringLiteral("token"), QStringLiteral("email"), QStringLiteral("source"), QStringLiteral("expires")};

// A sign-in state is good for this long after it was issued.
constexpr double stateLifetime = 600;

} // namespace

AccountSignIn::AccountSignIn(std::shared_ptr<SecretStore> store, bool demo, QObject* parent, Clock clock)
    : QObject(parent)
    , m_store(std::move(store))
    , m_demo(demo)
    , m_clock(std::move(clock))
    , m_openLink([](const QUrl& url) { QDesktopServices::openUrl(url); })
    , m_toast([](const QString& text, const QString& symbol) { Toast::show(text, symbol, nullptr); })
{ }

AccountSignIn::~AccountSignIn() = default;

AccountSignIn& AccountSignIn::shared()
{
    // Built on the first call and never deleted. applicationSibling() has to be filled before that
    // call, because filling it later does not reach the object already made.
    static AccountSignIn* signIn = [] {
        const bool demo = AppConfig::isDemo();
        auto* made = new AccountSignIn(demo ? std::shared_ptr<SecretStore>(new MemorySecretStore)
                                            : std::shared_ptr<SecretStore>(new LibsecretStore),
            demo);
        // The sign-in learns its sibling pieces before it first tells the side-column app anything.
        if (const auto& pieces = applicationSibling())
            made->setSibling(pieces());
        return made;
    }();
    return *signIn;
}

std::function<AccountSignIn::Sibling()>& AccountSignIn::applicationSibling()
{
    static std::function<Sibling()> pieces;
    return pieces;
}

void AccountSignIn::setSibling(Sibling sibling)
{
    // Kept as given: a piece left empty shows as empty to the wiring walk; the sign-in then keeps
    // its own states (never taking a link it did not issue) and tells nobody.
    m_sibling = std::move(sibling);
}

QString AccountSignIn::newSignInState()
{
    // 24 bytes divide evenly into 32 base64url characters, so the state needs no padding and no
    // escaping in a link.
    const QString state = Codec::base64url(Crypto::randomBytes(24));
    m_states.insert(state, m_clock.since2001());
    return state;
}

bool AccountSignIn::acceptsState(const QUrl& url)
{
    const double now = m_clock.since2001();
    for (auto it = m_states.begin(); it != m_states.end();) {
        // A state issued at 1000 still passes at 1599 and is dropped at 1600.
        if (now - it.value() >= stateLifetime)
            it = m_states.erase(it);
        else
            ++it;
    }
    const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // remove() looks the state up and uses it up in one step, so the same link is refused the
    // second time.
    return !state.isEmpty() && m_states.remove(state) > 0;
}

QCoro::Task<void> AccountSignIn::load()
{
    if (m_loaded)
        co_return;
    QPointer<AccountSignIn> self(this);
    QHash<QString, QString> found;
    for (const QString& key : storedKeys) {
        std::optional<QByteArray> bytes;
        try {
            bytes = co_await m_store->find(service, accountFor(key));
        } catch (const SecretStoreError& error) {
            // A key that cannot be read counts as absent. The remaining keys are still tried and
            // the load still completes.
            std::fprintf(stderr, "quenor-rariv: %s\n", error.what());
        }
        // Other code runs during the wait and may have destroyed this object, so members are off
        // limits until this check.
        if (!self)
            co_return;
        if (bytes)
            found.insert(key, QString::fromUtf8(*bytes));
    }
    // Two calls may have been reading side by side. The first to finish wins: it has emptied
    // m_touched, so the second could no longer tell which values are newer than its own.
    if (m_loaded)
        co_return;
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        if (!m_touched.contains(it.key()))
            m_values.insert(it.key(), it.value());
    m_loaded = true;
    m_touched.clear();
    if (!found.isEmpty())
        emit changed();
}

QCoro::Task<void> AccountSignIn::startAtLaunch()
{
    co_await load();
    tellTavio();
}

std::optional<QString> AccountSignIn::read(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

void AccountSignIn::write(const QString& key, const QString& value)
{
    m_values.insert(key, value);
    queueWrite(key, value);
}

void AccountSignIn::remove(const QString& key)
{
    m_values.remove(key);
    queueWrite(key, std::nullopt);
}

void AccountSignIn::queueWrite(const QString& key, std::optional<QString> value)
{
    // Removals are marked too. If forget() runs during the load, all four keys are marked and none
    // of the old values is put back.
    if (!m_loaded)
        m_touched.insert(key);
    m_writes.emplace_back(key, std::move(value));
    // A running drain() reaches the new entry by itself. A second one alongside it could let
    // writes overtake each other.
    if (!m_draining)
        detach(drain());
}

QCoro::Task<void> AccountSignIn::drain()
{
    // One write at a time, in the order they were made, so a later value is never overtaken.
    m_draining = true;
    QPointer<AccountSignIn> self(this);
    while (self && !m_writes.empty()) {
        // Copied and taken off the queue before the wait, because new entries may be appended
        // while the store is busy.
        auto [key, value] = m_writes.front();
        m_writes.pop_front();
        try {
            if (value)
                co_await m_store->store(service, accountFor(key), value->toUtf8(), AppConfig::appName());
            else
                co_await m_store->remove(service, accountFor(key));
        } catch (const SecretStoreError& error) {
            // Like a sign-in that was never made: it reads back as signed out at the next start.
            std::fprintf(stderr, "quenor-rariv: %s\n", error.what());
        }
    }
    if (!self)
        co_return;
    // Cleared before the signal, so that a change made by a listener starts a new drain() instead
    // of sitting in a queue that is no longer read.
    m_draining = false;
    emit writesSettled();
}

QCoro::Task<void> AccountSignIn::settled()
{
    // Returns at once when nothing is being written. A failed write counts as done, since drain()
    // logs it and goes on.
    if (m_draining)
        co_await qCoro(this, &AccountSignIn::writesSettled);
}

std::optional<QDateTime> AccountSignIn::expires() const
{
    const auto text = read(QStringLiteral("expires"));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double seconds = text->toDouble(&ok);
    if (!ok || !qIsFinite(seconds))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
}

void AccountSignIn::forget()
{
    for (const QString& key : storedKeys)
        remove(key);
    m_info.reset();
    // Comes after the removals, because tellTavio() reads the e-mail from memory and must find
    // none to report a sign-out.
    tellTavio();
    emit changed();
}

AccountSignIn::Hooks AccountSignIn::tavioHooks()
{
    // Once the object is gone, the reading hooks answer as if signed out, and keep and forget do
    // nothing.
    QPointer<AccountSignIn> self(this);
    Hooks hooks;
    hooks.token
        = [self]() -> std::optional<QString> { return self ? self->read(QStringLiteral("token")) : std::nullopt; };
    hooks.fromTavio = [self] { return self && self->isFromTavio(); };
    hooks.expires = [self]() -> std::optional<QDateTime> { return self ? self->expires() : std::nullopt; };
    hooks.keep = [self](const Grant& grant) {
        if (self)
            self->keepFromTavio(grant);
    };
    hooks.forget = [self] {
        if (self)
            self->forget();
    };
    return hooks;
}

void AccountSignIn::keepFromTavio(const Grant& grant)
{
    write(QStringLiteral("token"), grant.token);
    write(QStringLiteral("email"), grant.email);
    write(QStringLiteral("source"), QStringLiteral("tavio"));
    // With 17 significant digits the double survives the trip through text unchanged.
    write(QStringLiteral("expires"), QString::number(double(grant.expires.toMSecsSinceEpoch()) / 1000.0, 'g', 17));
    tellTavio();
    emit changed();
    detach(refresh());
}

void AccountSignIn::tellTavio()
{
    // The e-mail, not the token, decides whether a sign-in or a sign-out is told. Under demo the
    // result is just recorded and the sibling is not called.
    const auto stored = email();
    if (m_demo) {
        m_demoTavioAccount = stored ? std::optional<QString>(stored->toLower()) : std::nullopt;
        return;
    }
    if (stored && m_sibling.signedIn)
        m_sibling.signedIn(*stored);
    else if (!stored && m_sibling.signedOut)
        m_sibling.signedOut();
}

QCoro::Task<void> AccountSignIn::refresh()
{
    co_await load();
    const auto token = read(QStringLiteral("token"));
    const auto email = read(QStringLiteral("email"));
    if (!token || !email)
        co_return;
    QPointer<AccountSignIn> self(this);
    std::optional<QuenorAccountService::Details> details;
    std::optional<VaultError> failure;
    try {
        details = co_await QuenorAccountService::me(AppConfig::accountServer(), *token, *email);
    } catch (const VaultError& error) {
        failure = error;
    } catch (const std::exception&) {
        // Not the site's answer: no text for the person, the sign-in stays.
    }
    // The answer is about the token that was asked about: a sign-out or a new sign-in meanwhile
    // makes it stale, and a stale refusal must not end the newer sign-in.
    if (!self || read(QStringLiteral("token")) != token)
        co_return;
    if (details) {
        m_info = details;
        m_problem.reset();
    } else if (failure && failure->kind() == VaultError::Case::server && failure->status() == 401) {
        // A 401 ends the sign-in unless the sibling's callback returns true; then the stored
        // values are left as they are here.
        if (!m_sibling.refused || !m_sibling.refused())
            forget();
    } else {
        // Other failures keep the sign-in and the last details. Just a VaultError brings a text to
        // show; anything else clears the earlier problem.
        m_problem = failure ? std::optional<QString>(failure->shown()) : std::nullopt;
    }
    emit changed();
}

void AccountSignIn::signIn()
{
    // The state has to come from the side that handle() will later ask, so newSignInState and
    // accepts belong together in a sibling.
    const QString state = m_sibling.newSignInState ? m_sibling.newSignInState() : newSignInState();
    m_openLink(QuenorAccountService::signInPage(AppConfig::accountServer(), state));
}

bool AccountSignIn::handle(const QUrl& url, bool quiet)
{
    // An unknown state changes nothing. With the states kept here, the check uses the state up
    // even if the link then turns out to hold no sign-in.
    if (!(m_sibling.accepts ? m_sibling.accepts(url) : acceptsState(url)))
        return false;
    const auto signedIn = QuenorAccountService::signedIn(url);
    if (!signedIn)
        return false;
    const auto& [token, email] = *signedIn;
    write(QStringLiteral("token"), token);
    write(QStringLiteral("email"), email);
    // A browser sign-in is not a single sign-on token.
    remove(QStringLiteral("source"));
    // Left in place, an earlier grant's expiry would be taken for that of the new token.
    remove(QStringLiteral("expires"));
    tellTavio();
    detach(refresh());
    if (!quiet && m_toast)
        m_toast(VaultL::t(QStringLiteral("Signed in with Quenor as ") + email + QLatin1Char('.'),
                    QStringLiteral("سجّلت الدخول بحساب Quenor باسم ") + email + QLatin1Char('.')),
            QStringLiteral("person.crop.circle.badge.checkmark"));
    return true;
}

QCoro::Task<void> AccountSignIn::signOut()
{
    // Without this wait, a sign-out right after launch would find no token and skip the logout at
    // the site.
    co_await load();
    if (m_sibling.signedOutOfThisApp)
        m_sibling.signedOutOfThisApp();
    if (const auto token = read(QStringLiteral("token"))) {
        QPointer<AccountSignIn> self(this);
        try {
            co_await QuenorAccountService::logout(AppConfig::accountServer(), *token);
        } catch (const std::exception&) {
            // Signing out here succeeds even when the site cannot be reached.
        }
        if (!self)
            co_return;
    }
    // Runs last because the logout above needs the token, and it runs whether or not the site
    // answered.
    forget();
}

RARIV_LONE_SLOT(AccountSignIn::applicationSibling)
RARIV_INSTALLED(AccountSignIn::shared().sibling())
RARIV_INSTALLED(AccountSignIn::shared().tavioHooks())
