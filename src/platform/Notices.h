#pragma once
// Notices between the maker's apps ("com.quenor.languageChanged", "com.quenor.spaceChanged", …):
// a name and an optional text object, broadcast to whoever listens. On a desktop session they
// travel as D-Bus signals on the session bus; without one they stay inside this process.
#include <QDBusConnection>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class NoticeCenter;

// Keeps an observation alive; dropping it stops the deliveries.
class NoticeObservation {
public:
    NoticeObservation() = default;
    explicit NoticeObservation(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    { }
    NoticeObservation(NoticeObservation&& other) noexcept
        : m_cancel(std::exchange(other.m_cancel, {}))
    { }
    NoticeObservation& operator=(NoticeObservation&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    NoticeObservation(const NoticeObservation&) = delete;
    NoticeObservation& operator=(const NoticeObservation&) = delete;
    ~NoticeObservation() { cancel(); }

    void cancel()
    {
        if (auto c = std::exchange(m_cancel, {}))
            c();
    }

private:
    std::function<void()> m_cancel;
};

class NoticeCenter {
public:
    // The object is a text or none (an empty QString is a present, empty object).
    using Handler = std::function<void(const std::optional<QString>& object)>;
    // A few numbers riding along with a notice (a point, a flag as 0 or 1). Any process on the bus
    // can post them, so they are read as untrusted values and never steer more than a repaint.
    using Info = QMap<QString, double>;
    using InfoHandler = std::function<void(const std::optional<QString>& object, const Info& info)>;

    virtual ~NoticeCenter() = default;

    // Posts a notice; observers in this process hear it too.
    virtual void post(const QString& name, const std::optional<QString>& object = std::nullopt) = 0;
    // Calls the handler on the main thread for every notice of that name until the observation ends.
    [[nodiscard]] virtual NoticeObservation observe(const QString& name, Handler handler) = 0;
    // The same with numbers. Observers of either kind hear both kinds of post (a plain post has no
    // numbers).
    virtual void post(const QString& name, const std::optional<QString>& object, const Info& info) = 0;
    [[nodiscard]] virtual NoticeObservation observeInfo(const QString& name, InfoHandler handler) = 0;

    // The process-wide centre: D-Bus when a session bus is reachable, else in-process. Made on
    // first use unless a test put another in its place.
    static NoticeCenter& shared();
    static void setShared(std::shared_ptr<NoticeCenter> center);
};

// Delivers notices within this process only, at once and in the order observers were added.
class InProcessNoticeCenter : public NoticeCenter {
public:
    InProcessNoticeCenter();
    ~InProcessNoticeCenter() override;

    void post(const QString& name, const std::optional<QString>& object = std::nullopt) override;
    NoticeObservation observe(const QString& name, Handler handler) override;
    void post(const QString& name, const std::optional<QString>& object, const Info& info) override;
    NoticeObservation observeInfo(const QString& name, InfoHandler handler) override;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Broadcasts notices as the signal com.quenor.Notices.Posted(name, hasObject, object) on a bus, and
// notices with numbers as PostedInfo(name, hasObject, object, a{sd}). Anyone on the same session
// bus can post one, so observers treat the object and the numbers as untrusted.
class DBusNoticeCenter : public NoticeCenter {
public:
    explicit DBusNoticeCenter(QDBusConnection connection);
    ~DBusNoticeCenter() override;

    bool isConnected() const;
    void post(const QString& name, const std::optional<QString>& object = std::nullopt) override;
    NoticeObservation observe(const QString& name, Handler handler) override;
    void post(const QString& name, const std::optional<QString>& object, const Info& info) override;
    NoticeObservation observeInfo(const QString& name, InfoHandler handler) override;

    static constexpr char path[] = "/com/quenor/Notices";
    static constexpr char interface[] = "com.quenor.Notices";
    static constexpr char member[] = "Posted";
    static constexpr char infoMember[] = "PostedInfo";

private:
    class Receiver;
    QDBusConnection m_connection;
    std::shared_ptr<Receiver> m_receiver;
};
