#include "platform/hardware/PolkitBiometrics.h"

#include "platform/Codec.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Random.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <unistd.h>

namespace PolkitSide {

const QString authorityPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString authorityInterface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
const QString busName = QStringLiteral("org.freedesktop.DBus");
// The agent may stay up while the person finds the sensor; an unanswered check ends after this.
constexpr int promptTimeoutMs = 5 * 60 * 1000;
constexpr int quickTimeoutMs = 5000;
// CheckAuthorization's flag that lets the agent ask the person.
constexpr uint allowUserInteraction = 1;

constexpr char formatVersion = 1;
// Held in this process's memory: the only place a key of ours is ever kept.
constexpr char inMemory = 'm';

// When this process started, in clock ticks since boot (the 22nd field of /proc/self/stat): with
// the pid it names this process and no later one that reuses the pid.
quint64 startTime()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold spaces; the fields after it do not.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // Fields counted from the state, the 3rd of the line: the start time is the 22nd.
    return fields.size() > 19 ? fields.at(19).toULongLong() : 0;
}

QDBusArgument thisProcess()
{
    QDBusArgument subject;
    subject.beginStructure();
    subject << QStringLiteral("unix-process");
    subject.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
    const auto entry = [&subject](const QString& key, const QVariant& value) {
        subject.beginMapEntry();
        subject << key << QDBusVariant(value);
        subject.endMapEntry();
    };
    entry(QStringLiteral("pid"), QVariant::fromValue(quint32(::getpid())));
    entry(QStringLiteral("start-time"), QVariant::fromValue(quint64(startTime())));
    entry(QStringLiteral("uid"), QVariant::fromValue(qint32(::getuid())));
    subject.endMap();
    subject.endStructure();
    return subject;
}

QDBusArgument noDetails()
{
    QDBusArgument details;
    details.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    details.endMap();
    return details;
}

BiometricError failure(const QDBusMessage& reply)
{
    using Reason = BiometricError::Reason;
    const QString name = reply.errorName();
    const std::string what = (name + QStringLiteral(": ") + reply.errorMessage()).toStdString();
    if (name == QLatin1String("org.freedesktop.PolicyKit1.Error.Cancelled"))
        return BiometricError(Reason::cancelled, what);
    // Polkit says so in its message alone: "Action … is not registered".
    if (reply.errorMessage().contains(QLatin1String("not registered"))
        || name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        return BiometricError(Reason::unavailable, what);
    return BiometricError(Reason::failed, what);
}

// The connection that owns polkit's name now (empty: none, or the bus did not say). The answer is
// the bus's own: only the bus sends as org.freedesktop.DBus.
QCoro::Task<QString> ownerOf(QDBusConnection bus)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(
        busName, QStringLiteral("/org/freedesktop/DBus"), busName, QStringLiteral("GetNameOwner"));
    ask << PolkitBiometrics::authority;
    const QDBusMessage reply = co_await bus.asyncCall(ask, quickTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.service() != busName || reply.arguments().isEmpty())
        co_return QString();
    co_return reply.arguments().constFirst().toString();
}

// Whether polkit's list of actions holds ours: an array of (id, description, message, vendor,
// vendor URL, icon, any, inactive, active, annotations).
bool listsOurs(const QDBusMessage& reply)
{
    if (reply.arguments().isEmpty())
        return false;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    if (list.currentType() != QDBusArgument::ArrayType)
        return false;
    bool ours = false;
    list.beginArray();
    while (!list.atEnd()) {
        QString id;
        QString text;
        uint implicit = 0;
        QMap<QString, QString> annotations;
        list.beginStructure();
        list >> id;
        for (int field = 0; field < 5; ++field)
            list >> text;
        for (int field = 0; field < 3; ++field)
            list >> implicit;
        list >> annotations;
        list.endStructure();
        if (id == PolkitBiometrics::action)
            ours = true;
    }
    list.endArray();
    return ours;
}

// Fingers as fprintd names them ("right-index-finger"), in any order, as one digest.
QByteArray digestOf(QStringList fingers)
{
    fingers.sort();
    return Crypto::sha256(QByteArrayLiteral("enrolled fingers\n") + fingers.join(QLatin1Char('\n')).toUtf8());
}

QCoro::Task<QByteArray> enrolledOn(QDBusConnection bus)
{
    if (!bus.isConnected())
        co_return QByteArray();
    QDBusMessage device = QDBusMessage::createMethodCall(PolkitBiometrics::fprint,
        QStringLiteral("/net/reactivated/Fprint/Manager"), QStringLiteral("net.reactivated.Fprint.Manager"),
        QStringLiteral("GetDefaultDevice"));
    const QDBusMessage found = co_await bus.asyncCall(device, quickTimeoutMs);
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().isEmpty())
        co_return QByteArray();
    const QString path = found.arguments().constFirst().value<QDBusObjectPath>().path();
    if (path.isEmpty())
        co_return QByteArray();
    QDBusMessage list = QDBusMessage::createMethodCall(PolkitBiometrics::fprint, path,
        QStringLiteral("net.reactivated.Fprint.Device"), QStringLiteral("ListEnrolledFingers"));
    // An empty name is the calling user.
    list << QString();
    const QDBusMessage fingers = co_await bus.asyncCall(list, quickTimeoutMs);
    if (fingers.type() == QDBusMessage::ErrorMessage
        && fingers.errorName() == QLatin1String("net.reactivated.Fprint.Error.NoEnrolledPrints"))
        co_return digestOf({});
    if (fingers.type() != QDBusMessage::ReplyMessage || fingers.arguments().isEmpty())
        co_return QByteArray();
    co_return digestOf(fingers.arguments().constFirst().toStringList());
}

} // namespace PolkitSide

PolkitBiometrics::PolkitBiometrics(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    using namespace PolkitSide;
    if (!m_bus.isConnected()) {
        *m_found = Found::noPolkit;
        return;
    }
    // Polkit coming, going or restarting (with new actions) while we run is looked at again.
    m_watch = std::make_unique<QDBusServiceWatcher>(authority, m_bus, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(m_watch.get(), &QDBusServiceWatcher::serviceOwnerChanged, m_watch.get(),
        [this, state = std::weak_ptr<Found>(m_found)](const QString&, const QString&, const QString& owner) {
            const auto found = state.lock();
            if (!found)
                return;
            if (owner.isEmpty())
                *found = Found::noPolkit;
            else {
                auto asking = probe();
                Q_UNUSED(asking);
            }
        });
    auto asking = probe();
    Q_UNUSED(asking);
}

PolkitBiometrics::~PolkitBiometrics()
{
    cancel();
}

QCoro::Task<PolkitBiometrics::Found> PolkitBiometrics::probe()
{
    using namespace PolkitSide;
    const std::weak_ptr<Found> state = m_found;
    QDBusConnection bus = m_bus;
    if (!bus.isConnected()) {
        *m_found = Found::noPolkit;
        co_return Found::noPolkit;
    }
    // Polkit is usually started on demand: the call to its name starts it, and the owner is read
    // afterwards, so the list is believed only from the connection that holds the name.
    QDBusMessage list
        = QDBusMessage::createMethodCall(authority, authorityPath, authorityInterface, QStringLiteral("EnumerateActions"));
    list << QString();
    const QDBusMessage reply = co_await bus.asyncCall(list, quickTimeoutMs);
    Found now = Found::noPolkit;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        const QString owner = co_await ownerOf(bus);
        if (!owner.isEmpty() && reply.service() == owner)
            now = listsOurs(reply) ? Found::registered : Found::notRegistered;
    }
    if (const auto found = state.lock())
        *found = now;
    co_return now;
}

QCoro::Task<void> PolkitBiometrics::answered()
{
    if (*m_found == Found::unknown)
        co_await probe();
}

bool PolkitBiometrics::isAvailable() const
{
    return *m_found == Found::registered;
}

QCoro::Task<QByteArray> PolkitBiometrics::enrolled()
{
    using namespace PolkitSide;
    return enrolledOn(m_bus);
}

QCoro::Task<HardwareKeys::Made> PolkitBiometrics::makeKey()
{
    using namespace PolkitSide;
    if (!isAvailable())
        throw HardwareKeyError("the desktop's authentication is not available");
    const std::shared_ptr<MemoryHardwareKeys> keys = m_keys;
    const QByteArray fingers = co_await enrolledOn(m_bus);
    HardwareKeys::Made made = keys->make();
    QByteArray head;
    head.append(formatVersion).append(inMemory).append(char(fingers.size())).append(fingers);
    made.data.prepend(head);
    co_return made;
}

QCoro::Task<BiometricPass> PolkitBiometrics::prompt(QString, QString)
{
    using namespace PolkitSide;
    using Reason = BiometricError::Reason;
    if (*m_found == Found::noPolkit)
        throw BiometricError(Reason::unavailable, "polkit is not on the system bus");
    if (!m_asking.isEmpty())
        throw BiometricError(Reason::failed, "a check is up already");
    const QString id = QStringLiteral("quenor-rariv-") + Codec::hex(Crypto::randomBytes(8));
    m_asking = id;
    const std::weak_ptr<Found> state = m_found;
    QDBusConnection bus = m_bus;
    // The check goes to the connection that owns polkit's name now, and only its answer counts.
    const QString owner = co_await ownerOf(bus);
    if (!state.lock())
        throw BiometricError(Reason::cancelled, "the check ended with the program");
    if (owner.isEmpty()) {
        if (m_asking == id)
            m_asking.clear();
        throw BiometricError(Reason::unavailable, "polkit is not on the system bus");
    }
    m_askingOwner = owner;
    QDBusMessage check
        = QDBusMessage::createMethodCall(owner, authorityPath, authorityInterface, QStringLiteral("CheckAuthorization"));
    check << QVariant::fromValue(thisProcess()) << action << QVariant::fromValue(noDetails())
          << allowUserInteraction << id;
    const QDBusPendingCall asked = bus.asyncCall(check, promptTimeoutMs);
    const QDBusMessage reply = co_await asked;
    const auto alive = state.lock();
    if (!alive)
        throw BiometricError(Reason::cancelled, "the check ended with the program");
    if (m_asking == id)
        m_asking.clear();

    // Only polkit's own connection may say yes; an error, from whoever (the bus, a timeout), only
    // ever refuses.
    if (reply.type() == QDBusMessage::ReplyMessage && reply.service() != owner)
        throw BiometricError(Reason::failed, "an answer came from a program that is not polkit");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        BiometricError error = failure(reply);
        if (error.reason() == Reason::unavailable && reply.errorMessage().contains(QLatin1String("not registered")))
            *alive = Found::notRegistered;
        throw error;
    }
    bool authorized = false;
    bool challenge = false;
    QMap<QString, QString> details;
    const QDBusArgument answer = reply.arguments().constFirst().value<QDBusArgument>();
    answer.beginStructure();
    answer >> authorized >> challenge >> details;
    answer.endStructure();
    if (!authorized) {
        if (details.value(QStringLiteral("polkit.dismissed")) == QLatin1String("true"))
            throw BiometricError(Reason::cancelled, "the person dismissed the check");
        // Polkit would have asked, but no agent in the session could.
        if (challenge)
            throw BiometricError(Reason::noAgent, "no authentication agent answered for this session");
        throw BiometricError(Reason::refused, "the check did not pass");
    }
    QByteArray fingers = co_await enrolledOn(bus);
    if (!state.lock())
        throw BiometricError(Reason::cancelled, "the check ended with the program");
    m_passes = m_passes + 1;
    co_return BiometricPass {m_passes, std::move(fingers)};
}

namespace PolkitSide {

// The wrapped key inside the data, after the header; empty when the data is not ours.
QByteArray innerOf(const QByteArray& data, QByteArray* fingers = nullptr)
{
    if (data.size() < 3 || data.at(0) != formatVersion || data.at(1) != inMemory)
        return QByteArray();
    const qsizetype digestSize = quint8(data.at(2));
    if (data.size() < 3 + digestSize)
        return QByteArray();
    if (fingers)
        *fingers = data.mid(3, digestSize);
    return data.mid(3 + digestSize);
}

} // namespace PolkitSide

std::unique_ptr<HardwareKey> PolkitBiometrics::rebuild(const QByteArray& data, const BiometricPass& pass)
{
    using namespace PolkitSide;
    // A pass opens one key, once.
    if (pass.serial == 0 || pass.serial != m_passes)
        throw HardwareKeyError("no check passed");
    m_passes = m_passes + 1;
    QByteArray kept;
    const QByteArray inner = innerOf(data, &kept);
    if (inner.isEmpty())
        throw HardwareKeyError("the key data is damaged");
    if (!kept.isEmpty() && !pass.enrolled.isEmpty() && kept != pass.enrolled)
        throw HardwareKeyError("the enrolled fingerprints changed");
    return m_keys->rebuild(inner);
}

bool PolkitBiometrics::holds(const QByteArray& data) const
{
    using namespace PolkitSide;
    const QByteArray inner = innerOf(data);
    if (inner.isEmpty())
        return false;
    try {
        return m_keys->rebuild(inner) != nullptr;
    } catch (const HardwareKeyError&) {
        return false;
    }
}

void PolkitBiometrics::cancel()
{
    using namespace PolkitSide;
    if (m_asking.isEmpty() || m_askingOwner.isEmpty() || !m_bus.isConnected())
        return;
    QDBusMessage stop = QDBusMessage::createMethodCall(
        m_askingOwner, authorityPath, authorityInterface, QStringLiteral("CancelCheckAuthorization"));
    stop << m_asking;
    // The check itself answers (cancelled); this reply says nothing more.
    m_bus.asyncCall(stop, quickTimeoutMs);
}
