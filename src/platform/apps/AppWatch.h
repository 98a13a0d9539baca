#pragma once
// Tells when one of the maker's apps starts or quits: its name "com.quenor.<id>" on the session bus
// gains or loses its owner. Without a session bus nothing is ever reported.
#include <QObject>
#include <QString>
#include <functional>

class QDBusServiceWatcher;

class AppWatch : public QObject {
    Q_OBJECT
public:
    // `changed` runs on the main thread with true when the app started, false when it quit.
    AppWatch(const QString& appID, std::function<void(bool running)> changed, QObject* parent = nullptr);

private:
    QDBusServiceWatcher* m_watcher = nullptr;
};
