#pragma once
// Driving the polkit and fprintd stand-ins that tests/platform/with-system-bus.sh puts on a private
// system bus. Tests that need them run only inside that script (CTest's *_polkit entries); elsewhere
// they skip, so they never ask the machine's own polkit. Blocking calls: tests only.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantList>
#include <gtest/gtest.h>
#include <keyutils.h>

#define RARIV_REQUIRE_PRIVATE_SYSTEM_BUS()                                                                             \
    do {                                                                                                               \
        if (qEnvironmentVariable("RARIV_PRIVATE_SYSTEM_BUS") != QLatin1String("1"))                                    \
            GTEST_SKIP() << "needs the private system bus: run through tests/platform/with-system-bus.sh "             \
                            "(ctest -R _polkit)";                                                                      \
    } while (false)

namespace test::polkit {

inline const QString authority = QStringLiteral("org.freedesktop.PolicyKit1");
inline const QString authorityPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
inline const QString fprint = QStringLiteral("net.reactivated.Fprint");
inline const QString managerPath = QStringLiteral("/net/reactivated/Fprint/Manager");
inline const QString devicePath = QStringLiteral("/net/reactivated/Fprint/Device/0");
inline const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

inline QDBusMessage mock(const QString& service, const QString& path, const QString& method, const QVariantList& args)
{
    // A plain method call: a QDBusInterface would introspect the stand-in first, and QtDBus keeps
    // what it builds from that until the process ends.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, mockInterface, method);
    call.setArguments(args);
    QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block);
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    return reply;
}

// The answer every later check gives: passed, or refused.
inline void allow(bool yes)
{
    mock(authority, authorityPath, QStringLiteral("SetAllowed"),
        {yes ? QStringList {QStringLiteral("com.quenor.vault.unlock")} : QStringList {}});
}

// Checks stay unanswered until the person dismisses them, as an agent's open prompt does; a
// cancel from the program dismisses them too, as polkit answers one.
inline void hold(bool yes)
{
    static const bool added = [] {
        mock(authority, authorityPath, QStringLiteral("AddMethod"),
            {QStringLiteral("org.freedesktop.PolicyKit1.Authority"), QStringLiteral("CancelCheckAuthorization"),
                QStringLiteral("s"), QString(),
                QStringLiteral("for (cb, _) in self.hanging_calls:\n"
                               "    cb((False, False, {'polkit.dismissed': 'true'}))\n"
                               "self.hanging_calls = []")});
        return true;
    }();
    (void)added;
    mock(authority, authorityPath, QStringLiteral("SimulateHang"), {yes});
}

inline int held()
{
    return mock(authority, authorityPath, QStringLiteral("HaveHangingCalls"), {}).arguments().value(0).toInt();
}

// The methods the stand-in was asked, by name.
inline QStringList calls()
{
    QStringList names;
    const QDBusMessage reply = mock(authority, authorityPath, QStringLiteral("GetCalls"), {});
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        list.beginStructure();
        quint64 at = 0;
        QString name;
        list >> at >> name;
        QDBusVariant ignored;
        list.beginArray();
        while (!list.atEnd())
            list >> ignored;
        list.endArray();
        list.endStructure();
        names << name;
    }
    list.endArray();
    return names;
}

// fprintd's default device (with-system-bus.sh made its object) with these fingers enrolled for the calling user; none answers
// NoEnrolledPrints, as fprintd does. `answers` false makes fprintd say it has no device.
inline void fingers(const QStringList& enrolled, bool answers = true)
{
    mock(fprint, managerPath, QStringLiteral("AddMethod"),
        {QStringLiteral("net.reactivated.Fprint.Manager"), QStringLiteral("GetDefaultDevice"), QString(),
            QStringLiteral("o"),
            answers ? QStringLiteral("ret = '%1'").arg(devicePath)
                    : QStringLiteral("raise dbus.exceptions.DBusException('no device', "
                                     "name='net.reactivated.Fprint.Error.NoSuchDevice')")});
    QString list;
    for (const QString& finger : enrolled)
        list += QLatin1Char('\'') + finger + QStringLiteral("', ");
    mock(fprint, devicePath, QStringLiteral("AddMethod"),
        {QStringLiteral("net.reactivated.Fprint.Device"), QStringLiteral("ListEnrolledFingers"), QStringLiteral("s"),
            QStringLiteral("as"),
            enrolled.isEmpty() ? QStringLiteral("raise dbus.exceptions.DBusException('none', "
                                                "name='net.reactivated.Fprint.Error.NoEnrolledPrints')")
                               : QStringLiteral("ret = [%1]").arg(list)});
}

// A keyring of the test's own, in a fresh session keyring, so the person's keyrings stay untouched.
inline key_serial_t ownKeyring()
{
    static const key_serial_t ring = [] {
        keyctl_join_session_keyring(nullptr);
        return add_key("keyring", "rariv-test", nullptr, 0, KEY_SPEC_SESSION_KEYRING);
    }();
    return ring;
}

} // namespace test::polkit
