#pragma once
// The headless keyring's default collection locked through the Secret Service, as a person would
// lock it in a keyring manager; with nobody to type its password, it stays locked and writes are
// refused. True when the service answered.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QVariant>

namespace test {

inline bool lockDefaultCollection()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("Lock"));
    call << QVariant::fromValue(QList<QDBusObjectPath> {QDBusObjectPath("/org/freedesktop/secrets/aliases/default")});
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

} // namespace test
