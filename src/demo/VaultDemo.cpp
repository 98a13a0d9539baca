#include "demo/VaultDemo.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/launch/Application.h"
#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "core/records/VaultTemplate.h"
#include "demo/DemoRun.h"
#include "design/messages/Tooltips.h"
#include "health/HaveIBeenPwned.h"
#include "platform/SharedSettings.h"
#include "window/MainView.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace VaultDemo {

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
}

void flush()
{
    std::fflush(stdout);
}

QString oneLine(const QString& text)
{
    QString line = text.trimmed();
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    line.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return line.split(QLatin1Char('\n')).join(QStringLiteral(" | "));
}

QString shots()
{
    // AppOptions keeps the first --shots as given; a --shots with nothing after it names no
    // folder, and the captures then go to the temporary folder as without one.
    const AppOptions options = AppConfig::options();
    if (options.shots && !options.shots->isEmpty())
        return *options.shots;
    return QDir::tempPath();
}

std::optional<QString> realSharedSignIn()
{
    // Read straight from the person's file: under --demo the application's own view of the shared
    // suite is a store in memory, and a missing file is not made here.
    const QString domain = QString::fromUtf16(SharedSettings::sharedDomain);
    if (!QFile::exists(SharedSettings::pathFor(domain)))
        return std::nullopt;
    const auto store = SharedSettings::domain(domain);
    if (!store)
        return std::nullopt;
    const QVariant value = store->value(QStringLiteral("account.vault"));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QString temporaryFolder()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("quenor-vault-demo"));
}

QCoro::Task<void> pause(double seconds)
{
    // A precise timer: a coarse one may end up to 5 % early, and a driver that leaves no mark is
    // given its whole time to capture.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(qint64(seconds * 1000)));
    co_await timer;
}

QCoro::Task<void> waitUntil(std::function<bool()> state, QString what, double seconds)
{
    // The run itself would wait for ever; a bound turns a stuck screen into a failure line the
    // driver can show, well inside its own time limit.
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + qint64(seconds * 1000);
    while (!state()) {
        if (QDateTime::currentMSecsSinceEpoch() > deadline)
            throw DemoError(QStringLiteral("%1 did not come").arg(what));
        co_await pause(0.2);
    }
}

void checkTooltips(const QString& name, const QList<QWidget*>& windows)
{
    for (QWidget* window : windows) {
        if (!window)
            continue;
        Tooltips::fillWindow(window);
        QList<QWidget*> views{window};
        views << Tooltips::sheets(window);
        for (QWidget* view : views)
            for (const QString& description : Tooltips::missing(view)) {
                ++missingTooltips;
                say(QStringLiteral("NOTOOLTIP %1: %2").arg(name, description));
            }
    }
    flush();
}

namespace {

// The number the window system gives the window now. Qt can give a widget a new X window behind its
// back (showing a window again after its native window's flags were set), and the widget's own
// winId() then still names the old one; the native window's number is always the current one.
WId windowNumber(QWidget* window)
{
    if (const QWindow* handle = window->windowHandle())
        return handle->winId();
    return window->winId();
}

QString shelfName(const Shelf& shelf)
{
    using C = Shelf::Case;
    switch (shelf.which) {
    case C::provider: return QStringLiteral("provider");
    case C::brand: return QStringLiteral("brand");
    case C::kind: return QStringLiteral("kind-") + rawValue(shelf.kind);
    case C::place: return QStringLiteral("place");
    case C::project: return QStringLiteral("project");
    case C::app: return QStringLiteral("app");
    case C::category: return QStringLiteral("category");
    case C::smart: return QStringLiteral("smart");
    case C::overview: return QStringLiteral("overview");
    case C::everything: return QStringLiteral("everything");
    case C::favourites: return QStringLiteral("favourites");
    case C::family: return QStringLiteral("family");
    case C::shared: return QStringLiteral("shared");
    case C::links: return QStringLiteral("links");
    case C::requests: return QStringLiteral("requests");
    case C::health: return QStringLiteral("health");
    case C::trash: return QStringLiteral("trash");
    case C::macTrash: return QStringLiteral("fileTrash");
    }
    return QStringLiteral("unknown");
}

// What a capture shows, for the driver to hold against the capture's name: the top sheet's class
// when a sheet is shown, else the door and its card, else the vault's view.
QString shownView(VaultWindowController* controller, const QList<QWidget*>& sheets)
{
    if (!sheets.isEmpty())
        return QString::fromLatin1(sheets.last()->metaObject()->className());
    if (WelcomeView* door = controller->welcome())
        return QStringLiteral("door:") + (door->isReady() ? rawValue(door->step()) : QStringLiteral("choosing"));
    if (MainView* main = controller->main())
        return QStringLiteral("main:") + shelfName(main->shelf());
    return QStringLiteral("none");
}

// The driver marks each capture taken (or given up) in the folder RARIV_DEMO_TAKEN names; the tour
// waits for the mark, so that a capture slowed by a busy machine still shows the screen its line
// named rather than one further on. Without the folder the run holds still for the time a driver
// that leaves no mark is given to capture; after a mark it only lets the capture settle.
QCoro::Task<void> captured(QString name)
{
    const QString folder = qEnvironmentVariable("RARIV_DEMO_TAKEN");
    if (folder.isEmpty()) {
        co_await pause(unmarkedCapture);
        co_return;
    }
    const QString mark = QDir(folder).filePath(name);
    // Built in one statement and awaited in the next: GCC 12 destroys an awaited expression's
    // temporaries twice, and these own memory.
    auto waiting = waitUntil([mark] { return QFile::exists(mark); }, QStringLiteral("The capture %1").arg(name), 180);
    co_await std::move(waiting);
    co_await pause(0.3);
}

} // namespace

QCoro::Task<void> shot(QString name, VaultWindowController* controller)
{
    co_await pause(1.1);
    QPointer<QWidget> window = controller ? controller->window() : nullptr;
    if (!window)
        co_return;
    QList<QWidget*> audited{window.data()};
    QList<QWidget*> shown;
    for (QWidget* sheet : Tooltips::sheets(window))
        if (sheet->isVisible())
            shown << sheet;
    audited << shown;
    checkTooltips(name, audited);
    // The number is the sheet's when one is shown (a sheet is a window of its own, so the driver
    // captures it over the main window); the frame is always the main window's.
    const QRect r = window->frameGeometry();
    const WId number = windowNumber(shown.isEmpty() ? window.data() : shown.last());
    say(QStringLiteral("SHOT %1@%2,%3,%4,%5 %6 %7/%8.png")
            .arg(number).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
            .arg(shownView(controller, shown), shots(), name));
    flush();
    co_await captured(name);
}

QCoro::Task<void> picture(QList<QWidget*> windows, QString name)
{
    checkTooltips(name, windows);
    QStringList groups;
    for (QWidget* w : windows) {
        const QRect r = w->frameGeometry();
        groups << QStringLiteral("%1@%2,%3,%4,%5").arg(windowNumber(w)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    const QString view = windows.isEmpty() ? QStringLiteral("none") : QString::fromLatin1(windows.last()->metaObject()->className());
    say(QStringLiteral("SHOT %1 %2 %3/%4.png").arg(groups.join(QLatin1Char(';')), view, shots(), name));
    flush();
    co_await captured(name);
}

QCoro::Task<QString> code(QString email)
{
    const QUrl address(AppConfig::server().toString() + QStringLiteral("/test/mail?email=") + email);
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(co_await manager.get(QNetworkRequest(address)));
    if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)
        throw DemoError(reply->errorString());
    const QByteArray body = reply->readAll();
    const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded())
        throw DemoError(QStringLiteral("The test store's mail answer is not JSON."));
    if (json.is_object() && json.contains("code") && json["code"].is_string())
        co_return QString::fromStdString(json["code"].get<std::string>());
    co_return QString();
}

QString temporaryFile(const QString& name, qint64 bytes)
{
    const QString folder = temporaryFolder();
    if (!QDir().mkpath(folder))
        throw DemoError(QStringLiteral("Could not make the folder %1.").arg(folder));
    QByteArray content(qMax<qint64>(bytes, 0), Qt::Uninitialized);
    for (qint64 i = 0; i < content.size(); ++i)
        content[i] = char((31 * i) % 256);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw DemoError(QStringLiteral("Could not write %1.").arg(path));
    return path;
}

QWidget* firstDescendant(QWidget* from, const std::function<bool(QWidget*)>& test)
{
    return UI::firstDescendant(from, test);
}

QWidget* Run::window() const
{
    return controller ? controller->window() : nullptr;
}

WelcomeView* Run::welcome() const
{
    return controller ? controller->welcome() : nullptr;
}

MainView* Run::main() const
{
    return controller ? controller->main() : nullptr;
}

QCoro::Task<void> Run::place(QString templateId, QString title, QStringList values)
{
    const auto found = VaultTemplate::find(templateId);
    if (!found || !space)
        co_return;
    VaultRecord record = found->make();
    record.title = title;
    for (int i = 0; i < values.size() && i < record.fields.size(); ++i)
        record.fields[i].value = values[i];
    co_await space->save(record);
}

std::optional<VaultEntry> Run::entryTitled(const QString& title, bool skipTrashed) const
{
    if (!session)
        return std::nullopt;
    for (const VaultEntry& entry : session->snapshot().entries)
        if (entry.record.title == title && !(skipTrashed && entry.trashed))
            return entry;
    return std::nullopt;
}

std::optional<VaultEntry> Run::firstCard() const
{
    if (!session)
        return std::nullopt;
    for (const VaultEntry& entry : session->snapshot().entries)
        if (entry.record.kind == VaultRecord::Kind::card && !entry.trashed)
            return entry;
    return std::nullopt;
}

QString Run::dateIn40Days()
{
    return QDateTime::currentDateTime().addSecs(3456000).toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

QCoro::Task<void> run(VaultWindowController* controller)
{
    Run run;
    run.controller = controller;
    run.session = &VaultSession::shared();
    if (!run.window())
        co_return;
    co_await opening(run);
    co_await seed(run);
    co_await screensA(run);
    co_await screensB(run);
    co_await notesAndLinks(run);
    co_await ending(run);
}

QCoro::Task<void> runAndEnd(VaultWindowController* controller)
{
    try {
        co_await run(controller);
    } catch (const std::exception& error) {
        say(QStringLiteral("DEMO failed: %1").arg(QString::fromUtf8(error.what())));
    }
    say(QStringLiteral("DEMO tooltips missing: %1").arg(missingTooltips));
    flush();
    if (QCoreApplication::arguments().contains(QStringLiteral("--quit")))
        QApplication::quit();
}

} // namespace

void runIfAsked(WindowController* controller)
{
    if (!QCoreApplication::arguments().contains(QStringLiteral("--demo")))
        return;
    if (!AppConfig::isLocalStore()) {
        say(QStringLiteral("DEMO refuses: it only runs against the local test store"));
        flush();
        return;
    }
    // The leak checks go to the test store's stand-in range service: nothing of the demo's
    // passwords leaves the machine, not even a hash prefix.
    HaveIBeenPwned::service().base = AppConfig::server();
    auto* main = dynamic_cast<VaultWindowController*>(controller);
    runAndEnd(main);
}

} // namespace VaultDemo
