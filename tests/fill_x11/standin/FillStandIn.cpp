// A small sign-in window of another program for the X11 filling tests: a user box, a password box,
// a notes area and a button, exposed on the accessibility bus. It prints "ready" once shown, and
// "focus <name>" whenever the focus moves, so the test can follow it without reading the bus.
// With --tray it shows a tray item instead, whose menu says how often it was rebuilt ("rebuilt N"
// on standard output too).
#include <QAccessible>
#include <QApplication>
#include "platform_gui/fill/TrayItem.h"

#include <QFormLayout>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPixmap>
#include <QTimer>
#include <QDialog>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--tray"))) {
        int rebuilt = 0;
        QPixmap pixels(16, 16);
        pixels.fill(Qt::darkBlue);
        TrayItem tray(QIcon(pixels), QStringLiteral("Stand-in"), [&rebuilt](QMenu& menu) {
            ++rebuilt;
            menu.addAction(QStringLiteral("Rebuilt %1").arg(rebuilt));
            menu.addAction(QStringLiteral("Open"));
            std::printf("rebuilt %d\n", rebuilt);
            std::fflush(stdout);
        });
        tray.show();
        std::printf("ready %lld\n", qint64(QCoreApplication::applicationPid()));
        std::fflush(stdout);
        return app.exec();
    }
    // A sign-in dialog, as programs ask for accounts.
    QDialog window;
    window.setWindowTitle(QStringLiteral("Sign in to Example"));
    auto* form = new QFormLayout(&window);
    auto* user = new QLineEdit;
    user->setObjectName(QStringLiteral("user"));
    user->setAccessibleName(QStringLiteral("User name"));
    user->setPlaceholderText(QStringLiteral("Email or user name"));
    auto* password = new QLineEdit;
    password->setObjectName(QStringLiteral("password"));
    password->setAccessibleName(QStringLiteral("Password"));
    password->setEchoMode(QLineEdit::Password);
    auto* notes = new QPlainTextEdit;
    notes->setObjectName(QStringLiteral("notes"));
    notes->setAccessibleName(QStringLiteral("Notes"));
    auto* button = new QPushButton(QStringLiteral("Sign In"));
    form->addRow(QStringLiteral("User name"), user);
    form->addRow(QStringLiteral("Password"), password);
    form->addRow(QStringLiteral("Notes"), notes);
    form->addRow(button);
    window.resize(420, 260);
    window.move(40, 40);
    QObject::connect(&app, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
        std::printf("focus %s\n", now ? qPrintable(now->objectName()) : "");
        std::fflush(stdout);
    });
    window.show();
    user->setFocus();
    QTimer::singleShot(0, [] {
        std::printf("ready %lld\n", qint64(QCoreApplication::applicationPid()));
        std::fflush(stdout);
    });
    return app.exec();
}
