#pragma once
// The client of the leaked-password range service. Only the first 5 hex digits of a password's
// SHA-1 leave this computer; the service answers every leaked suffix under that prefix and the
// match is made here. The service's address is a setting, so tests and the demo point it at the
// test store.
#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace HaveIBeenPwned {

struct Service {
    QUrl base; // the address that "/range/<prefix>" is appended to
    int timeoutMs = 60000;
};

// The public service, unless QUENOR_RARIV_RANGE names another https address (or http on loopback).
Service liveService();
// What range() uses; main thread only. Tests and the demo set it.
Service& service();

// The body of the answer for a prefix. Throws VaultError on a transport failure, a time-out or
// any status other than 200: an error page must never read as "nothing leaked".
QCoro::Task<QString> range(QString prefix);
QCoro::Task<QString> range(QString prefix, Service service);

} // namespace HaveIBeenPwned
