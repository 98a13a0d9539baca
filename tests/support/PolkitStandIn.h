#pragma once
// Driving the polkit and fprintd stand-ins that tests/platform/with-system-bus.sh puts on a private
// system bus. Tests that need them run only inside that script (CTest's *_polkit entries); elsewhere
// they skip, so they never ask the machine's own polkit. The polkit stand-in serves the shapes of
// fprintd's answers and an open prompt; whether polkit grants our action is asked of Debian's own
// polkitd (with-polkitd.sh, RARIV_REQUIRE_REAL_POLKIT). Blocking calls: tests only.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantList>
#include <QFile>
#include <gtest/gtest.h>

#define RARIV_REQUIRE_PRIVATE_SYSTEM_BUS()                                                                             \
    do {                                                                                                               \
        if (qEnvironmentVariable("RARIV_PRIVATE_SYSTEM_BUS") != QLatin1String("1"))                                    \
            GTEST_SKIP() << "needs the private system bus: run through tests/platform/with-system-bus.sh "             \
                            "(ctest -R _polkit)";                                                                      \
    } while (false)

#define RARIV_REQUIRE_REAL_POLKIT()                                                                                    \
    do {                                                                                                               \
        if (qEnvironmentVariable("RARIV_REAL_POLKIT") != QLatin1String("1"))                                           \
            GTEST_SKIP() << "needs Debian's polkitd on a private bus: run through tests/platform/with-polkitd.sh "     \
                            "(ctest -R _realpolkit)";                                                                  \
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

// The stand-in lists our action, as polkit does once its policy file is installed; `yes` false
// lists none.
inline void registered(bool yes)
{
    mock(authority, authorityPath, QStringLiteral("AddMethod"),
        {QStringLiteral("org.freedesktop.PolicyKit1.Authority"), QStringLiteral("EnumerateActions"), QStringLiteral("s"),
            QStringLiteral("a(ssssssuuua{ss})"),
            yes ? QStringLiteral("ret = [('com.quenor.vault.unlock', 'Unlock', 'Unlock', 'Quenor', '', '', "
                                 "dbus.UInt32(2), dbus.UInt32(2), dbus.UInt32(2), dbus.Dictionary({}, signature='ss'))]")
                : QStringLiteral("ret = dbus.Array([], signature='(ssssssuuua{ss})')")});
}

// Debian's polkitd (with-polkitd.sh): the answer its rules give our action from now on: "yes",
// "no", "slow-no", or "self" (the person's own authentication, which no agent answers here).
inline void answer(const QString& word)
{
    QFile file(qEnvironmentVariable("RARIV_POLKIT_ANSWER"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.errorString().toStdString();
    file.write(word.toUtf8() + '\n');
}

} // namespace test::polkit
