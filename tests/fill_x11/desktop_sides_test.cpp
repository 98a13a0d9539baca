// Filling's desktop sides for real, on the throw-away desktop of under-desktop.sh, tried on a
// small Qt program of its own process: the accessibility bus read from a worker thread, XTest
// typing and keys, the window manager's windows, the root window's hot keys and the tray item.
#include "FillX11Fixture.h"
#include "support/Folders.h"

#include "platform_gui/fill/LinuxFillDesktop.h"
#include "platform_gui/fill/X11HotKeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <atomic>

#include <xcb/xcb.h>

using namespace fillx11;

// A stand-in for the desktop's StatusNotifierWatcher on the test's session bus: it keeps the items
// that register.
class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    QStringList registered;
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return registered; }

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service)
    {
        registered.append(service.startsWith(QLatin1Char('/')) ? message().service() + service : service);
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) { }
};

// The labels of a menu layout as the dbusmenu protocol sends it: (i a{sv} av), children nested.
void labelsOf(const QDBusArgument& argument, QStringList& into)
{
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    if (properties.contains(QStringLiteral("label")))
        into.append(properties.value(QStringLiteral("label")).toString());
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        labelsOf(child.variant().value<QDBusArgument>(), into);
    }
    argument.endArray();
    argument.endStructure();
}

namespace {

TEST_F(FillX11, ReadsTheFocusedFieldAndFindsTheSignInBoxes)
{
    EXPECT_TRUE(await(access->trusted()));
    activateStandIn();
    const auto user = named(QStringLiteral("User name"));
    ASSERT_TRUE(user);
    ASSERT_TRUE(await(access->grabFocus(*user)));
    ASSERT_TRUE(focusOn(QStringLiteral("User name")));

    const AxInfo info = await(access->info(*user));
    EXPECT_EQ(info.role, AxRole::text);
    EXPECT_TRUE(info.states.testFlag(AxState::focused));
    EXPECT_TRUE(info.states.testFlag(AxState::editable));
    EXPECT_EQ(info.pid, standIn->pid());
    const auto frame = await(access->extents(*user));
    ASSERT_TRUE(frame);
    EXPECT_GT(frame->width(), 0);
    // The element at the box's middle is the box, through the window that holds it.
    const auto atPoint = await(access->elementAt(frame->center()));
    ASSERT_TRUE(atPoint);
    EXPECT_EQ(*atPoint, *user);
    const auto window = await(access->windowOf(*user));
    ASSERT_TRUE(window);
    EXPECT_EQ(await(access->info(*window)).name, QStringLiteral("Sign in to Example"));

    PageFields::Services services;
    services.access = access;
    services.windows = windows;
    services.input = input;
    PageFields fields(services);
    const auto focused = await(fields.focused());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->pid, standIn->pid());
    EXPECT_EQ(focused->field, std::optional<AxElement>(*user));
    EXPECT_FALSE(focused->isPassword);
    const PageFields::Found found = await(fields.find(standIn->pid(), std::nullopt));
    // The sign-in boxes are picked on web pages only; a program's own window offers none, yet its
    // password box is seen.
    EXPECT_EQ(found, PageFields::Found {});
    EXPECT_TRUE(await(fields.hasPasswordBox(*window)));
}

TEST_F(FillX11, TypesAnyCharacterAndGivesTheBorrowedKeysBack)
{
    activateStandIn();
    const auto user = named(QStringLiteral("User name"));
    ASSERT_TRUE(user);
    ASSERT_TRUE(await(access->grabFocus(*user)));
    ASSERT_TRUE(focusOn(QStringLiteral("User name")));
    // Keys on the keyboard, with and without Shift, then characters no key carries.
    const QString typed = QStringLiteral("Zoé.ناصر🔑@1");
    const int lentBefore = input->keysLent();
    typeText(typed);
    EXPECT_EQ(textOf(QStringLiteral("User name")), typed);
    EXPECT_GT(input->keysLent(), lentBefore);
    // Kept while a busy program may still be taking the keys in, then given back.
    pause(600);
    EXPECT_GT(input->borrowedKeys(), 0);
    QElapsedTimer back;
    back.start();
    while (input->borrowedKeys() > 0 && back.elapsed() < 2 * X11InputSender::keepBorrowedMs)
        pause(100);
    EXPECT_EQ(input->borrowedKeys(), 0);

    // The picture of the stand-in with the typed user name.
    const std::optional<DesktopWindow> front = await(windows->front());
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, standIn->pid());
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, front->frame.x(), front->frame.y(),
        front->frame.width(), front->frame.height());
    const QString folder = test::picturesRoot() + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/fill-x11-typed.png")));

    // A password box's value is never read.
    const auto password = named(QStringLiteral("Password"));
    ASSERT_TRUE(password);
    ASSERT_TRUE(await(access->grabFocus(*password)));
    ASSERT_TRUE(focusOn(QStringLiteral("Password")));
    typeText(QStringLiteral("secret"));
    EXPECT_EQ(await(access->text(*password)), QString());
}

TEST_F(FillX11, SeesAFocusChangeBeforeTheNextCharacter)
{
    activateStandIn();
    const auto user = named(QStringLiteral("User name"));
    const auto notes = named(QStringLiteral("Notes"));
    ASSERT_TRUE(user && notes);
    ASSERT_TRUE(await(access->grabFocus(*user)));
    ASSERT_TRUE(focusOn(QStringLiteral("User name")));
    typeText(QStringLiteral("ab"));
    // The person clicks into the notes in the middle of the text. Once the program has moved its
    // focus, the very next look (before the next character) sees it, event or not.
    const auto box = await(access->extents(*notes));
    ASSERT_TRUE(box);
    standIn->forget();
    ASSERT_TRUE(await(input->click(box->center() + QPoint(0, box->height() / 4))));
    if (!standIn->says("focus notes", 2000)) { // a click lost on a loaded machine is given again
        ASSERT_TRUE(await(input->click(box->center() + QPoint(0, box->height() / 4))));
    }
    ASSERT_TRUE(standIn->says("focus notes")) << "the stand-in did not take the click";
    const std::optional<AxElement> now = await(access->focused());
    ASSERT_TRUE(now);
    const AxInfo nowInfo = await(access->info(*now));
    EXPECT_EQ(nowInfo.name, QStringLiteral("Notes")) << int(nowInfo.role);
    EXPECT_TRUE(nowInfo.states.testFlag(AxState::multiLine));
    EXPECT_EQ(textOf(QStringLiteral("User name")).right(2), QStringLiteral("ab"));
}

// A click the typist doesn't hold back (between two boxes) is seen as someone else's, and its own
// click (given to a box) is not.
TEST_F(FillX11, TellsAnotherClickFromItsOwnBetweenHolds)
{
    activateStandIn();
    const auto notes = named(QStringLiteral("Notes"));
    ASSERT_TRUE(notes);
    const auto box = await(access->extents(*notes));
    ASSERT_TRUE(box);
    X11InputSender person;
    ASSERT_TRUE(person.connected());
    await(input->letGoOfPointer());
    EXPECT_FALSE(input->pressedSinceLetGo());
    ASSERT_TRUE(await(input->click(box->center())));
    EXPECT_FALSE(input->pressedSinceLetGo()) << "its own click";
    ASSERT_TRUE(await(person.click(box->center())));
    EXPECT_TRUE(input->pressedSinceLetGo()) << "the person's click";
    await(input->letGoOfPointer());
    EXPECT_FALSE(input->pressedSinceLetGo()) << "a click from before letting go";
}

// The person's keys are told from the typist's own: while the pointer is held their keyboard is
// held too, so a key of theirs reaches no program; while nothing is held it reaches the box and is
// seen all the same.
TEST_F(FillX11, HoldsThePersonsKeysWhileTypingAndSeesThemBetween)
{
    activateStandIn();
    const auto user = named(QStringLiteral("User name"));
    ASSERT_TRUE(user);
    ASSERT_TRUE(await(access->grabFocus(*user)));
    ASSERT_TRUE(focusOn(QStringLiteral("User name")));
    PersonKeyboard person;
    ASSERT_TRUE(person.ready()) << "no keyboard besides the test one";
    await(input->letGoOfPointer());
    const QString before = textOf(QStringLiteral("User name"));

    ASSERT_TRUE(await(input->holdPointer()));
    EXPECT_GE(input->heldKeyboards(), 1);
    typeText(QStringLiteral("xy"));
    EXPECT_FALSE(input->keyedSinceLetGo()) << "its own keys";
    ASSERT_TRUE(person.press({'q'}));
    EXPECT_TRUE(input->keyedSinceLetGo()) << "the person's key while held";
    typeText(QStringLiteral("z"));
    await(input->letGoOfPointer());
    EXPECT_FALSE(input->keyedSinceLetGo()) << "a key from before letting go";
    pause(300);
    EXPECT_EQ(textOf(QStringLiteral("User name")), before + QStringLiteral("xyz")) << "the held key reached the box";

    ASSERT_TRUE(person.press({'q'}));
    EXPECT_TRUE(input->keyedSinceLetGo()) << "the person's key while nothing was held";
    pause(300);
    EXPECT_EQ(textOf(QStringLiteral("User name")), before + QStringLiteral("xyzq"));
    input->watchFromNow();
    EXPECT_FALSE(input->keyedSinceLetGo());
}

TEST_F(FillX11, ListsWindowsFrontFirstAndActivatesByProcess)
{
    StandIn second;
    ASSERT_GT(second.pid(), 0);
    ASSERT_TRUE(onScreen(second.pid()));
    QList<DesktopWindow> list;
    for (int i = 0; i < 50; ++i) {
        list = await(windows->windows());
        if (!list.isEmpty() && list.first().pid == second.pid())
            break;
        pause(50);
    }
    ASSERT_GE(list.size(), 2);
    EXPECT_EQ(list.first().pid, second.pid());
    EXPECT_EQ(list.first().layer, 0);
    EXPECT_FALSE(list.first().windowClass.isEmpty());
    // Openbox draws a title bar: the frame is larger than the client's own window.
    EXPECT_GT(list.first().frame.height(), 260);
    EXPECT_TRUE(std::any_of(list.cbegin(), list.cend(), [](const DesktopWindow& w) { return w.pid == standIn->pid(); }));

    EXPECT_TRUE(await(windows->activate(standIn->pid())));
    EXPECT_EQ(await(windows->front())->pid, standIn->pid());
    EXPECT_FALSE(await(windows->activate(999999)));
    EXPECT_FALSE(await(windows->program(standIn->pid())).isEmpty());
}

// What lets the fill engine rest while nothing changes: the windows tell of a window coming on
// screen and of another coming forward, the accessibility side of a focus move (on its thread).
TEST_F(FillX11, TellsOfWindowsAndFocusMovesAsTheyHappen)
{
    int windowChanges = 0;
    std::atomic<int> focusMoves = 0;
    ASSERT_TRUE(windows->watchChanges([&] { ++windowChanges; }));
    ASSERT_TRUE(access->watchFocus([&] { ++focusMoves; }));
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i)
            pause(50);
        return done();
    };
    // Quiet first: reading the windows tells of nothing.
    pause(300);
    windowChanges = 0;
    await(windows->windows());
    pause(200);
    EXPECT_EQ(windowChanges, 0);

    {
        StandIn second;
        ASSERT_GT(second.pid(), 0);
        EXPECT_TRUE(waitFor([&] { return windowChanges > 0; })) << "a window came on screen untold";
        ASSERT_TRUE(onScreen(second.pid()));
        windowChanges = 0;
        EXPECT_TRUE(await(windows->activate(standIn->pid())));
        EXPECT_TRUE(waitFor([&] { return windowChanges > 0; })) << "a window came forward untold";
    }
    activateStandIn();
    const auto user = named(QStringLiteral("User name"));
    const auto notes = named(QStringLiteral("Notes"));
    ASSERT_TRUE(user && notes);
    ASSERT_TRUE(await(access->grabFocus(*notes)));
    ASSERT_TRUE(focusOn(QStringLiteral("Notes")));
    focusMoves = 0;
    ASSERT_TRUE(await(access->grabFocus(*user)));
    EXPECT_TRUE(waitFor([&] { return focusMoves > 0; })) << "a focus move went untold";
    windows->watchChanges({});
    access->watchFocus({});
}

TEST_F(FillX11, HotKeyFiresOnceWithOrWithoutNumLock)
{
    X11HotKeys keys;
    int fills = 0;
    ASSERT_TRUE(keys.add(1, QStringLiteral("v"), KeyModifier::control | KeyModifier::alt, [&] { ++fills; }));
    // Waits until the count of fills reaches `count`, however busy the machine; then a little
    // longer, so that a second firing of the same press would be seen.
    const auto firedTimes = [&](int count) {
        QElapsedTimer clock;
        clock.start();
        while (fills < count && clock.elapsed() < 10000)
            pause(20);
        pause(300);
        return fills;
    };
    ASSERT_TRUE(await(input->key(QStringLiteral("v"), KeyModifier::control | KeyModifier::alt)));
    EXPECT_EQ(firedTimes(1), 1);

    ASSERT_TRUE(await(input->key(QStringLiteral("Num_Lock"))));
    ASSERT_TRUE(await(input->key(QStringLiteral("v"), KeyModifier::control | KeyModifier::alt)));
    EXPECT_EQ(firedTimes(2), 2);
    ASSERT_TRUE(await(input->key(QStringLiteral("Num_Lock"))));

    // Without the modifiers the key is the program's own.
    ASSERT_TRUE(await(input->key(QStringLiteral("v"), KeyModifier::control)));
    pause(200);
    EXPECT_EQ(fills, 2);

    // Another program holds Ctrl+Alt+Space: the key is not registered.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    // Space is key code 65 on the server's default keyboard.
    free(xcb_request_check(other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, 65,
                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    EXPECT_FALSE(keys.add(2, QStringLiteral("space"), KeyModifier::control | KeyModifier::alt, [] { }));
    // Once the other program lets go (and the server has done so), the key is free.
    xcb_ungrab_key(other, 65, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
    EXPECT_TRUE(keys.add(2, QStringLiteral("space"), KeyModifier::control | KeyModifier::alt, [] { }));
}

TEST_F(FillX11, TrayItemRegistersAndRebuildsItsMenuBeforeItOpens)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
        QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    StandIn tray({QStringLiteral("--tray")});
    ASSERT_GT(tray.pid(), 0);
    QElapsedTimer clock;
    clock.start();
    while (watcher.registered.isEmpty() && clock.elapsed() < 5000)
        pause(50);
    ASSERT_EQ(watcher.registered.size(), 1);
    const QString service = watcher.registered.first().section(QLatin1Char('/'), 0, 0);

    // The menu the item publishes, opened as a tray would: rebuilt before it shows.
    QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage menuReply = bus.call(get, QDBus::Block, 3000);
    ASSERT_EQ(menuReply.type(), QDBusMessage::ReplyMessage) << menuReply.errorMessage().toStdString();
    const QString menuPath
        = qvariant_cast<QDBusObjectPath>(menuReply.arguments().first().value<QDBusVariant>().variant()).path();
    ASSERT_FALSE(menuPath.isEmpty());
    const auto menuCall = [&](const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, menuPath, QStringLiteral("com.canonical.dbusmenu"), method);
        call.setArguments(arguments);
        return bus.call(call, QDBus::Block, 3000);
    };
    for (int opened = 1; opened <= 2; ++opened) {
        menuCall(QStringLiteral("AboutToShow"), {0});
        ASSERT_TRUE(tray.says(QStringLiteral("rebuilt %1").arg(opened).toLatin1()));
        const QDBusMessage layout = menuCall(QStringLiteral("GetLayout"), {0, -1, QStringList()});
        ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
        QStringList labels;
        labelsOf(layout.arguments().at(1).value<QDBusArgument>(), labels);
        EXPECT_EQ(labels, (QStringList {QStringLiteral("Rebuilt %1").arg(opened), QStringLiteral("Open")}));
    }
    bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

// The 32-bit values of a window's property, read over a connection of the test's own.
QList<quint32> property(quint64 window, const char* name)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    QList<quint32> out;
    auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, strlen(name), name), nullptr);
    if (atom) {
        auto* reply = xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, xcb_window_t(window), atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                out.append(values[i]);
        }
        free(reply);
    }
    free(atom);
    xcb_disconnect(connection);
    return out;
}

quint32 atom(const char* name)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, strlen(name), name), nullptr);
    const quint32 out = reply ? reply->atom : 0;
    free(reply);
    xcb_disconnect(connection);
    return out;
}

TEST_F(FillX11, FloatingPanelStaysAboveOnEveryDesktop)
{
    QWidget panel;
    panel.resize(60, 60);
    panel.show();
    ASSERT_TRUE(onScreen(QCoreApplication::applicationPid()));
    X11DesktopWindows::keepOnEveryDesktop(panel.winId());
    const quint32 above = atom("_NET_WM_STATE_ABOVE");
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000 && !property(panel.winId(), "_NET_WM_STATE").contains(above))
        pause(50);
    EXPECT_TRUE(property(panel.winId(), "_NET_WM_STATE").contains(above));
    EXPECT_EQ(property(panel.winId(), "_NET_WM_DESKTOP"), QList<quint32> {0xFFFFFFFFu});
    // The window list says so too.
    const QList<DesktopWindow> list = await(windows->windows());
    const auto own = std::find_if(list.cbegin(), list.cend(),
        [](const DesktopWindow& w) { return w.pid == QCoreApplication::applicationPid(); });
    ASSERT_NE(own, list.cend());
    EXPECT_EQ(own->layer, 1);
}

TEST_F(FillX11, TheX11SidesAreChosenOnX11)
{
    const std::optional<LinuxFillDesktop> sides = linuxFillDesktop();
    ASSERT_TRUE(sides);
    EXPECT_TRUE(sides->accessibility && sides->windows && sides->input);
}

} // namespace

#include "desktop_sides_test.moc"
