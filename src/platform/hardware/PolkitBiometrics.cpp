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
constexpr char inChip = 't';
constexpr char inKeyring = 'k';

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
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        return BiometricError(Reason::unavailable, what);
    return BiometricError(Reason::failed, what);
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

PolkitBiometrics::PolkitBiometrics(
    std::shared_ptr<HardwareKeys> chip, std::shared_ptr<KeyringKeys> keyring, QDBusConnection bus)
    : m_chip(std::move(chip))
    , m_keyring(std::move(keyring))
    , m_bus(std::move(bus))
    , m_authority(std::make_shared<bool>(false))
{
    using namespace PolkitSide;
    if (!m_bus.isConnected())
        return;
    // Polkit coming or going while we run is followed without asking.
    m_watch = std::make_unique<QDBusServiceWatcher>(authority, m_bus, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(m_watch.get(), &QDBusServiceWatcher::serviceOwnerChanged,
        [state = std::weak_ptr<bool>(m_authority)](const QString&, const QString&, const QString& owner) {
            if (const auto authority = state.lock(); authority && !owner.isEmpty())
                *authority = true;
        });
    auto asking = probe();
    Q_UNUSED(asking);
}

PolkitBiometrics::~PolkitBiometrics()
{
    using namespace PolkitSide;
    cancel();
}

QCoro::Task<bool> PolkitBiometrics::probe()
{
    using namespace PolkitSide;
    const std::weak_ptr<bool> state = m_authority;
    const std::weak_ptr<bool> probed = m_probed;
    QDBusConnection bus = m_bus;
    if (!bus.isConnected()) {
        *m_probed = true;
        co_return false;
    }
    // Polkit is usually started on demand, so a name that can be activated counts as much as one
    // that is owned now.
    QDBusMessage owned = QDBusMessage::createMethodCall(
        busName, QStringLiteral("/org/freedesktop/DBus"), busName, QStringLiteral("NameHasOwner"));
    owned << authority;
    const QDBusMessage activatable = QDBusMessage::createMethodCall(
        busName, QStringLiteral("/org/freedesktop/DBus"), busName, QStringLiteral("ListActivatableNames"));
    const QDBusPendingCall ownedCall = bus.asyncCall(owned, quickTimeoutMs);
    const QDBusPendingCall activatableCall = bus.asyncCall(activatable, quickTimeoutMs);
    const QDBusMessage ownedReply = co_await ownedCall;
    const QDBusMessage activatableReply = co_await activatableCall;
    const bool there = (ownedReply.type() == QDBusMessage::ReplyMessage && !ownedReply.arguments().isEmpty()
                           && ownedReply.arguments().constFirst().toBool())
        || (activatableReply.type() == QDBusMessage::ReplyMessage && !activatableReply.arguments().isEmpty()
            && activatableReply.arguments().constFirst().toStringList().contains(authority));
    if (const auto authorityThere = state.lock())
        *authorityThere = there;
    if (const auto done = probed.lock())
        *done = true;
    co_return there;
}

QCoro::Task<void> PolkitBiometrics::answered()
{
    if (!*m_probed)
        co_await probe();
}

bool PolkitBiometrics::isAvailable() const
{
    using namespace PolkitSide;
    if (!*m_authority)
        return false;
    return (m_chip && m_chip->isAvailable()) || (m_keyring && m_keyring->isAvailable());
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
    const std::shared_ptr<HardwareKeys> chip = m_chip;
    const std::shared_ptr<KeyringKeys> keyring = m_keyring;
    const QByteArray fingers = co_await enrolledOn(m_bus);
    const bool useChip = chip && chip->isAvailable();
    if (!useChip && !(keyring && keyring->isAvailable()))
        throw HardwareKeyError("no place to hold the key");
    HardwareKeys::Made made = useChip ? chip->make() : keyring->make();
    QByteArray head;
    head.append(formatVersion).append(useChip ? inChip : inKeyring).append(char(fingers.size())).append(fingers);
    made.data.prepend(head);
    co_return made;
}

QCoro::Task<BiometricPass> PolkitBiometrics::prompt(QString, QString)
{
    using namespace PolkitSide;
    using Reason = BiometricError::Reason;
    if (!*m_authority)
        throw BiometricError(Reason::unavailable, "polkit is not on the system bus");
    if (!m_asking.isEmpty())
        throw BiometricError(Reason::failed, "a check is up already");
    const QString id = QStringLiteral("quenor-rariv-") + Codec::hex(Crypto::randomBytes(8));
    m_asking = id;
    QDBusMessage check
        = QDBusMessage::createMethodCall(authority, authorityPath, authorityInterface, QStringLiteral("CheckAuthorization"));
    check << QVariant::fromValue(thisProcess()) << action << QVariant::fromValue(noDetails())
          << allowUserInteraction << id;
    const std::weak_ptr<bool> state = m_authority;
    QDBusConnection bus = m_bus;
    const QDBusPendingCall asked = bus.asyncCall(check, promptTimeoutMs);
    const QDBusMessage reply = co_await asked;
    const auto alive = state.lock();
    if (!alive)
        throw BiometricError(Reason::cancelled, "the check ended with the program");
    if (m_asking == id)
        m_asking.clear();

    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        BiometricError error = failure(reply);
        if (error.reason() == Reason::unavailable)
            *alive = false;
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
        if (challenge)
            throw BiometricError(Reason::failed, "no authentication agent answered for this session");
        throw BiometricError(Reason::failed, "the check did not pass");
    }
    QByteArray fingers = co_await enrolledOn(bus);
    if (!state.lock())
        throw BiometricError(Reason::cancelled, "the check ended with the program");
    m_passes = m_passes + 1;
    co_return BiometricPass {m_passes, std::move(fingers)};
}

std::unique_ptr<HardwareKey> PolkitBiometrics::rebuild(const QByteArray& data, const BiometricPass& pass)
{
    using namespace PolkitSide;
    // A pass opens one key, once.
    if (pass.serial == 0 || pass.serial != m_passes)
        throw HardwareKeyError("no check passed");
    m_passes = m_passes + 1;
    if (data.size() < 3 || data.at(0) != formatVersion)
        throw HardwareKeyError("the key data is damaged");
    const qsizetype digestSize = quint8(data.at(2));
    if (data.size() < 3 + digestSize)
        throw HardwareKeyError("the key data is damaged");
    const QByteArray kept = data.mid(3, digestSize);
    if (!kept.isEmpty() && !pass.enrolled.isEmpty() && kept != pass.enrolled)
        throw HardwareKeyError("the enrolled fingerprints changed");
    const QByteArray inner = data.mid(3 + digestSize);
    if (data.at(1) == inChip) {
        if (!m_chip)
            throw HardwareKeyError("the key was held by a TPM that is not there");
        return m_chip->rebuild(inner);
    }
    if (data.at(1) == inKeyring && m_keyring)
        return m_keyring->rebuild(inner);
    throw HardwareKeyError("the key data is damaged");
}

void PolkitBiometrics::forget(const QByteArray& data)
{
    using namespace PolkitSide;
    // A TPM's key is nothing but its data, which the record's removal dropped already.
    if (data.size() < 3 || data.at(0) != formatVersion || data.at(1) != inKeyring || !m_keyring)
        return;
    const qsizetype digestSize = quint8(data.at(2));
    m_keyring->forget(data.mid(3 + digestSize));
}

void PolkitBiometrics::cancel()
{
    using namespace PolkitSide;
    if (m_asking.isEmpty() || !m_bus.isConnected())
        return;
    QDBusMessage stop = QDBusMessage::createMethodCall(
        authority, authorityPath, authorityInterface, QStringLiteral("CancelCheckAuthorization"));
    stop << m_asking;
    // The check itself answers (cancelled); this reply says nothing more.
    m_bus.asyncCall(stop, quickTimeoutMs);
}
