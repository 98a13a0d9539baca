#pragma once
// Tells when the machine has woken from sleep: logind's PrepareForSleep(false) on the system bus.
// Where logind is not there nothing is ever reported.
#include <QDBusConnection>
#include <QObject>

class WakeWatcher : public QObject {
    Q_OBJECT
public:
    explicit WakeWatcher(QDBusConnection system = QDBusConnection::systemBus(), QObject* parent = nullptr);

Q_SIGNALS:
    void woke();

private Q_SLOTS:
    void prepareForSleep(bool starting);
};
