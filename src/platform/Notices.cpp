/*
 * Passes named notices to their observers, either directly inside the process or as signals on the
 * session bus. Each centre keeps its observers in a handler table, where plain handlers and
 * handlers with numbers sit side by side. An in-process post walks that table at once, while a bus
 * post only sends a signal, which reaches the table through the receiver's slots. The process-wide
 * centre is chosen on first use, under a lock.
 */
#include "platform/Notices.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QObject>
#include <QVariantList>
#include <map>
#include <mutex>

namespace {

// Observers by notice name, shared by both centres. Delivery works on a copy, so a handler may
// start or end observations while it runs.
class HandlerTable {
public:
    // The plain handler is wrapped in one that ignores the numbers, so a single table and a single
    // delivery loop serve both kinds.
    int add(const QString& name, NoticeCenter::Handler handler)
    {
        return add(name, NoticeCenter::InfoHandler([handler = std::move(handler)](
                                                       const std::optional<QString>& object,
                                                       const NoticeCenter::Info&) { handler(object); }));
    }

    int add(const QString& name, NoticeCenter::InfoHandler handler)
    {
        // Ids count up from 1 and are not handed out again after a removal, so a late remove()
        // cannot hit a newer observer.
        const int id = ++m_next;
        m_handlers.emplace(id, Entry {name, std::make_shared<NoticeCenter::InfoHandler>(std::move(handler))});
        return id;
    }

    void remove(int id) { m_handlers.erase(id); }

    void deliver(const QString& name, const std::optional<QString>& object, const NoticeCenter::Info& info = {}) const
    {
        // The shared pointers keep a handler alive even when it ends its own observation while
        // running. The set is fixed before the first call: if observer 1 ends observer 2, then 2
        // still hears this notice, and an observer added meanwhile hears the next one.
        std::vector<std::shared_ptr<NoticeCenter::InfoHandler>> matching;
        for (const auto& [id, entry] : m_handlers) {
            if (entry.name == name)
                matching.push_back(entry.handler);
        }
        for (const auto& handler : matching)
            (*handler)(object, info);
    }

private:
    struct Entry {
        QString name;
        std::shared_ptr<NoticeCenter::InfoHandler> handler;
    };
    std::map<int, Entry> m_handlers; // ordered by id: observers hear notices in the order they came
    int m_next = 0;
};

NoticeObservation observation(const std::shared_ptr<HandlerTable>& table, int id)
{
    // The weak pointer lets an observation outlive its centre: once the table is gone, cancelling
    // does nothing. It also keeps a forgotten observation from holding the table in memory.
    return NoticeObservation([weak = std::weak_ptr<HandlerTable>(table), id] {
        if (auto t = weak.lock())
            t->remove(id);
    });
}

std::mutex s_sharedLock;
std::shared_ptr<NoticeCenter> s_shared;

} // namespace

NoticeCenter& NoticeCenter::shared()
{
    std::lock_guard lock(s_sharedLock);
    // The lock is held through the whole choice, so two threads arriving first still get the same
    // centre.
    if (!s_shared) {
        auto bus = std::make_shared<DBusNoticeCenter>(QDBusConnection::sessionBus());
        if (bus->isConnected())
            s_shared = bus;
        else
            s_shared = std::make_shared<InProcessNoticeCenter>();
    }
    return *s_shared;
}

// Passing null makes the next shared() choose afresh. References handed out earlier do not own the
// old centre, so they hold only as long as something else does.
void NoticeCenter::setShared(std::shared_ptr<NoticeCenter> center)
{
    std::lock_guard lock(s_sharedLock);
    s_shared = std::move(center);
}

struct InProcessNoticeCenter::State : HandlerTable { };

InProcessNoticeCenter::InProcessNoticeCenter()
    : m_state(std::make_shared<State>())
{ }

InProcessNoticeCenter::~InProcessNoticeCenter() = default;

// The handlers run inside this call, on the posting thread, and have finished when it returns.
void InProcessNoticeCenter::post(const QString& name, const std::optional<QString>& object)
{
    m_state->deliver(name, object);
}

NoticeObservation InProcessNoticeCenter::observe(const QString& name, Handler handler)
{
    return observation(m_state, m_state->add(name, std::move(handler)));
}

void InProcessNoticeCenter::post(const QString& name, const std::optional<QString>& object, const Info& info)
{
    m_state->deliver(name, object, info);
}

NoticeObservation InProcessNoticeCenter::observeInfo(const QString& name, InfoHandler handler)
{
    return observation(m_state, m_state->add(name, std::move(handler)));
}

// Bridges QtDBus, which needs a QObject with slots, to the handler table. Both slots feed the same
// table, so an observer of either kind hears both signals.
class DBusNoticeCenter::Receiver : public QObject {
    Q_OBJECT
public:
    std::shared_ptr<HandlerTable> table = std::make_shared<HandlerTable>();

public Q_SLOTS:
    // D-Bus has no null string, so the flag tells the two cases apart: no object arrives as false
    // with an empty text, an empty object as true with an empty text.
    void posted(const QString& name, bool hasObject, const QString& object)
    {
        table->deliver(name, hasObject ? std::optional<QString>(object) : std::nullopt);
    }

    void postedInfo(const QDBusMessage& message)
    {
        const QVariantList args = message.arguments();
        if (args.size() != 4)
            return;
        NoticeCenter::Info info;
        const QDBusArgument map = args.at(3).value<QDBusArgument>();
        // The type is checked before the map is read, because extraction expects exactly text keys
        // with double values. An argument of a plain type yields an empty QDBusArgument, whose
        // signature does not match either.
        if (map.currentSignature() != QStringLiteral("a{sd}"))
            return;
        map >> info;
        table->deliver(args.at(0).toString(),
            args.at(1).toBool() ? std::optional<QString>(args.at(2).toString()) : std::nullopt, info);
    }
};

DBusNoticeCenter::DBusNoticeCenter(QDBusConnection connection)
    : m_connection(std::move(connection))
    , m_receiver(std::make_shared<Receiver>())
{
    // Without this registration QtDBus could not marshal the map that the post with numbers puts
    // in its message.
    qDBusRegisterMetaType<NoticeCenter::Info>();
    if (m_connection.isConnected()) {
        // The empty service name accepts the signal from any sender. The SLOT text is looked up at
        // run time, so changing a slot's name or parameters still compiles but breaks the
        // connection.
        m_connection.connect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface),
            QString::fromLatin1(member), m_receiver.get(), SLOT(posted(QString, bool, QString)));
        m_connection.connect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface),
            QString::fromLatin1(infoMember), QStringLiteral("sbsa{sd}"), m_receiver.get(),
            SLOT(postedInfo(QDBusMessage)));
    }
}

DBusNoticeCenter::~DBusNoticeCenter()
{
    // QtDBus finds a connection by the same values it was made with, so these calls must stay in
    // step with the constructor.
    if (m_connection.isConnected()) {
        m_connection.disconnect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface),
            QString::fromLatin1(member), m_receiver.get(), SLOT(posted(QString, bool, QString)));
        m_connection.disconnect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface),
            QString::fromLatin1(infoMember), QStringLiteral("sbsa{sd}"), m_receiver.get(),
            SLOT(postedInfo(QDBusMessage)));
    }
}

bool DBusNoticeCenter::isConnected() const
{
    return m_connection.isConnected();
}

// No handler is called from here: observers in this process hear the notice when the bus brings
// the signal back to the receiver.
void DBusNoticeCenter::post(const QString& name, const std::optional<QString>& object)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(path), QString::fromLatin1(interface), QString::fromLatin1(member));
    signal << name << object.has_value() << object.value_or(QString());
    m_connection.send(signal);
}

NoticeObservation DBusNoticeCenter::observe(const QString& name, Handler handler)
{
    return observation(m_receiver->table, m_receiver->table->add(name, std::move(handler)));
}

void DBusNoticeCenter::post(const QString& name, const std::optional<QString>& object, const Info& info)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(path), QString::fromLatin1(interface), QString::fromLatin1(infoMember));
    signal << name << object.has_value() << object.value_or(QString()) << QVariant::fromValue(info);
    m_connection.send(signal);
}

NoticeObservation DBusNoticeCenter::observeInfo(const QString& name, InfoHandler handler)
{
    return observation(m_receiver->table, m_receiver->table->add(name, std::move(handler)));
}

#include "Notices.moc"
