/*
 * Works out one light-or-dark and motion outcome for the process from the forced choice, the
 * desktop portal's settings and a fallback. Nothing caches the outcome: outcome() computes it from
 * the stored inputs whenever it is asked for. Code that changes an input first takes the outcome
 * as it stands, then stores the new value and hands the old outcome to settle(), which emits
 * changed() only if the two differ. Desktop values arrive by a blocking read in readPortal() or by
 * the portal's signal once watchDesktop() has connected.
 */
#include "platform/Appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant v)
{
    // A loop, so one wrapper or two come off alike, and a value that is not wrapped passes through
    // unchanged.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

std::optional<QVariant> readSetting(const QString& group, const QString& key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
    call << group << key;
    // A short timeout: the portal answers at once or is not there.
    const QDBusMessage answer = bus.call(call, QDBus::Block, 500);
    // A timeout or a refused call comes back as an error message rather than a reply, so both end
    // up as "unknown".
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return std::nullopt;
    return unwrap(answer.arguments().constFirst());
}

// color-scheme: 1 prefers dark, 2 prefers light, 0 has no preference.
std::optional<Appearance::Scheme> schemeFrom(const QVariant& v)
{
    bool ok = false;
    const uint n = v.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (n == 1)
        return Appearance::Scheme::dark;
    if (n == 2)
        return Appearance::Scheme::light;
    // No preference and unlisted numbers both count as unknown, which lets outcome() go on to the
    // fallback.
    return std::nullopt;
}

} // namespace

Appearance& Appearance::shared()
{
    // Allocated once and never deleted, so it stays usable while other static objects are
    // destroyed at exit. The first call also reads the portal, which can block the caller for up
    // to half a second per setting.
    static Appearance* instance = new Appearance;
    return *instance;
}

Appearance::Appearance()
{
    readPortal();
}

Appearance::Outcome Appearance::outcome() const
{
    Scheme scheme = Scheme::light;
    if (m_forced)
        scheme = *m_forced;
    else if (m_desktopScheme)
        scheme = *m_desktopScheme;
    else if (m_fallback && m_fallback())
        scheme = Scheme::dark;
    // Only a desktop that says animations are off adds to our own setting; an unknown value leaves
    // that setting to decide alone.
    const bool reduce = m_reduceMotion || (m_desktopAnimations && !*m_desktopAnimations);
    return {scheme, reduce};
}

Appearance::Scheme Appearance::scheme() const
{
    return outcome().scheme;
}

bool Appearance::reduceMotion() const
{
    return outcome().reduce;
}

// `before` has to be taken before the input is changed, or the comparison finds nothing. With dark
// forced, a desktop going from light to dark leaves the outcome equal and nothing is emitted.
void Appearance::settle(const Outcome& before)
{
    if (!(outcome() == before))
        emit changed();
}

void Appearance::setForced(std::optional<Scheme> scheme)
{
    const Outcome before = outcome();
    m_forced = scheme;
    settle(before);
}

void Appearance::setFallback(std::function<bool()> isDark)
{
    const Outcome before = outcome();
    m_fallback = std::move(isDark);
    settle(before);
}

void Appearance::setReduceMotion(bool on)
{
    const Outcome before = outcome();
    m_reduceMotion = on;
    settle(before);
}

void Appearance::readPortal()
{
    if (m_testing)
        return;
    // Cleared first, so a setting the portal no longer answers for becomes unknown instead of
    // keeping its old value.
    m_desktopScheme.reset();
    m_desktopAnimations.reset();
    if (const auto v = readSetting(appearanceGroup, schemeKey))
        m_desktopScheme = schemeFrom(*v);
    if (const auto v = readSetting(interfaceGroup, animationsKey); v && v->canConvert<bool>())
        m_desktopAnimations = v->toBool();
}

void Appearance::refresh()
{
    const Outcome before = outcome();
    readPortal();
    settle(before);
}

void Appearance::watchDesktop()
{
    if (m_watching)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Keeps the result of connecting, so a failed attempt can be repeated by a later call while a
    // successful one is not doubled. The slot is matched by its text, so its signature here must
    // stay in step with the declaration.
    m_watching = bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
        SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
}

void Appearance::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (m_testing)
        return;
    const Outcome before = outcome();
    const QVariant v = unwrap(value.variant());
    if (group == appearanceGroup && key == schemeKey)
        m_desktopScheme = schemeFrom(v);
    else if (group == interfaceGroup && key == animationsKey)
        m_desktopAnimations = v.toBool();
    else
        return;
    settle(before);
}

void Appearance::setDesktopForTesting(std::optional<Scheme> scheme, std::optional<bool> animations)
{
    const Outcome before = outcome();
    // Never cleared again: from here on readPortal() and the portal's signal leave the desktop
    // values alone, so a real desktop can't overwrite what the test set.
    m_testing = true;
    m_desktopScheme = scheme;
    m_desktopAnimations = animations;
    settle(before);
}
