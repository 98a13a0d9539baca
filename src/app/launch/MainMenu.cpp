/*
 * Builds the menu bar once and turns its items into calls on the Host. Items made by add() carry
 * an Action and are kept in m_actions; refreshEnabled() sets their state from the session and
 * account, and a trigger runs perform(), which checks again. Items made by the standard helper in
 * build() act directly on the focused widget, the active window or the application, and stay
 * outside that bookkeeping. The Host must outlive the menu, which keeps a reference to it.
 */
#include "app/launch/MainMenu.h"

#include "app/account/AccountSignIn.h"
#include "app/launch/AppConfig.h"
#include "text/VaultL.h"
#include "design/tokens/QNLook.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>

namespace {

using VaultL::lt;

// Editing goes to whatever widget has the focus, as the text widgets answer these by name.
void toFocused(const char* method)
{
    // The method is looked up by name at run time, so it must be an invokable method without
    // arguments. A focused widget that lacks it is left unchanged, and with no focus nothing
    // happens.
    if (QWidget* focused = QApplication::focusWidget())
        QMetaObject::invokeMethod(focused, method);
}

// The About box as a desktop application's: its icon, name, version and maker, over the window in
// front and in that window's appearance (which the kit's look follower gives Qt's own dialogs).
void showAbout(const QString& app)
{
    auto* box = new QMessageBox(QApplication::activeWindow());
    // open() returns at once and the box lives on after this function, so it is made on the heap
    // and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(VaultL::t(QStringLiteral("About ") + app, QStringLiteral("حول ") + app));
    if (!QApplication::windowIcon().isNull())
        box->setIconPixmap(QApplication::windowIcon().pixmap(64));
    box->setTextFormat(Qt::PlainText);
    box->setText(app);
    box->setInformativeText(QN::appVersionLine() + QLatin1Char('\n')
        + VaultL::t(QStringLiteral("Made by Quenor"), QStringLiteral("من صنع Quenor")));
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
}

// A shortcut is read left to right in every language ("Ctrl+,"), so in a right-to-left menu its
// text goes in a left-to-right isolate; a tab in an item's text marks the shortcut column.
void isolateShortcuts(QMenuBar* bar)
{
    for (QAction* top : bar->actions()) {
        if (!top->menu())
            continue;
        for (QAction* action : top->menu()->actions()) {
            const QKeySequence key = action->shortcut();
            // Separators and items without a key are skipped. The tab test keeps a text that
            // already has a shortcut column from getting a second one.
            if (key.isEmpty() || action->text().contains(QLatin1Char('\t')))
                continue;
            // U+2066 opens the isolate and U+2069 closes it. Lock Now, for example, becomes its
            // title, a tab, then Ctrl+Shift+L between the two marks. Find has two shortcuts, and
            // shortcut() gives the first, Ctrl+F.
            action->setText(action->text() + QLatin1Char('\t') + QChar(0x2066) + key.toString(QKeySequence::NativeText)
                + QChar(0x2069));
        }
    }
}

void toActiveWindow(bool close)
{
    // This is whichever window is in front, so with the About box open, Close shuts that box and
    // not the main window.
    QWidget* window = QApplication::activeWindow();
    if (!window)
        return;
    if (close)
        window->close();
    else
        window->showMinimized();
}

} // namespace

MainMenu::MainMenu(Host& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
    // A change that arrives before build() finds m_actions empty and alters no item.
    connect(&AccountSignIn::shared(), &AccountSignIn::changed, this, &MainMenu::refreshEnabled);
}

// Depends on its arguments alone. Locked but with an account email, Sign Out is enabled and New is
// not, while Lock Now falls to the default and stays enabled. Add Your Phone and Find fall there
// too; perform() checks their conditions when they are chosen.
bool MainMenu::enabled(Action action, bool unlocked, bool accountEmail)
{
    switch (action) {
    case Action::signOutAccount:
        return accountEmail;
    case Action::newItem:
    case Action::plans:
    case Action::bringIn:
    case Action::bringInKeys:
    case Action::ask:
        return unlocked;
    default:
        return true;
    }
}

QKeySequence MainMenu::key(Action action)
{
    switch (action) {
    case Action::lockNow:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L);
    case Action::plans:
        return QKeySequence(Qt::CTRL | Qt::Key_Comma);
    case Action::newItem:
        return QKeySequence(Qt::CTRL | Qt::Key_N);
    case Action::bringIn:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I);
    case Action::bringInKeys:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K);
    case Action::findInVault:
        return QKeySequence(Qt::CTRL | Qt::Key_F);
    case Action::refresh:
        return QKeySequence(Qt::CTRL | Qt::Key_R);
    default:
        // An empty sequence means no shortcut, and isolateShortcuts() passes over such items.
        return {};
    }
}

// Makes an item whose behaviour lies wholly in perform(). The menu owns the action and m_actions
// merely points to it, with one entry for each Action, so adding the same Action twice would leave
// the first item out of refreshEnabled().
QAction* MainMenu::add(QMenu* menu, const QString& title, Action which)
{
    QAction* action = menu->addAction(title);
    action->setShortcut(key(which));
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, which] { perform(which); });
    m_actions.insert(which, action);
    return action;
}

QMenuBar* MainMenu::build()
{
    // The launch calls this twice, once to build and once to attach, and both must get the same
    // bar.
    if (m_bar)
        return m_bar;
    m_bar = new QMenuBar;
    // The bar has no parent here and later belongs to the window, so it can be destroyed before
    // this object. Its actions go with it; clearing the pointers keeps refreshEnabled() from
    // touching deleted actions and lets a later build() start afresh.
    connect(m_bar, &QObject::destroyed, this, [this] {
        m_bar = nullptr;
        m_actions.clear();
    });
    const QString app = AppConfig::appName();
    const auto menu = [this](const QString& title) {
        QMenu* menu = m_bar->addMenu(title);
        // Brings the items up to date as a menu opens, even after a change that no signal
        // announced.
        connect(menu, &QMenu::aboutToShow, this, &MainMenu::refreshEnabled);
        return menu;
    };
    // For items that need neither the vault nor the account: they are not in m_actions, so
    // refreshEnabled() leaves them enabled.
    const auto standard = [](QMenu* menu, const QString& title, const QKeySequence& key, auto&& perform) {
        QAction* action = menu->addAction(title);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, menu, perform);
        return action;
    };

    QMenu* application = menu(app);
    standard(application, VaultL::t(QStringLiteral("About ") + app, QStringLiteral("حول ") + app), {},
        [app] { showAbout(app); });
    // Null means there is no updater, and the menu goes without the item.
    if (QAction* update = m_host.updateItem()) {
        // A menu does not own the actions added to it: the update item is made for this menu,
        // which keeps it from now on.
        if (!update->parent())
            update->setParent(application);
        application->addAction(update);
    }
    application->addSeparator();
    add(application, lt("Lock Now", "اقفل الآن"), Action::lockNow);
    add(application, lt("Settings…", "الإعدادات…"), Action::plans);
    add(application, lt("Sign Out", "تسجيل الخروج"), Action::signOutAccount);
    application->addSeparator();
    // Quitting through the application lets aboutToQuit reach the delegate's willTerminate().
    standard(application, VaultL::t(QStringLiteral("Quit ") + app, QStringLiteral("إنهاء ") + app),
        QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QCoreApplication::quit(); });

    QMenu* file = menu(lt("File", "ملف"));
    add(file, lt("New…", "جديد…"), Action::newItem);
    file->addSeparator();
    add(file, lt("Bring In Passwords…", "استيراد كلمات المرور…"), Action::bringIn);
    add(file, lt("Bring In API Keys…", "استيراد مفاتيح API…"), Action::bringInKeys);
    add(file, lt("Ask Someone For…", "اطلب من شخص…"), Action::ask);
    add(file, lt("Add Your Phone…", "أضف هاتفك…"), Action::addPhone);
    file->addSeparator();
    add(file, lt("Export for Apple Passwords…", "تصدير إلى Apple Passwords…"), Action::exportApple);
    add(file, lt("Export for Google Password Manager…", "تصدير إلى مدير كلمات مرور Google…"), Action::exportGoogle);

    QMenu* edit = menu(lt("Edit", "تحرير"));
    standard(edit, lt("Undo", "تراجع"), QKeySequence(Qt::CTRL | Qt::Key_Z), [] { toFocused("undo"); });
    standard(edit, lt("Redo", "إعادة"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [] { toFocused("redo"); });
    edit->addSeparator();
    standard(edit, lt("Cut", "قص"), QKeySequence(Qt::CTRL | Qt::Key_X), [] { toFocused("cut"); });
    standard(edit, lt("Copy", "نسخ"), QKeySequence(Qt::CTRL | Qt::Key_C), [] { toFocused("copy"); });
    standard(edit, lt("Paste", "لصق"), QKeySequence(Qt::CTRL | Qt::Key_V), [] { toFocused("paste"); });
    standard(edit, lt("Select All", "تحديد الكل"), QKeySequence(Qt::CTRL | Qt::Key_A), [] { toFocused("selectAll"); });
    edit->addSeparator();
    // Ctrl+K finds as well, though no item shows it.
    add(edit, lt("Find", "بحث"), Action::findInVault)
        ->setShortcuts({key(Action::findInVault), QKeySequence(Qt::CTRL | Qt::Key_K)});

    QMenu* view = menu(lt("View", "عرض"));
    add(view, lt("Reload", "إعادة التحميل"), Action::refresh);

    QMenu* window = menu(lt("Window", "نافذة"));
    standard(window, lt("Minimise", "تصغير"), QKeySequence(Qt::CTRL | Qt::Key_M), [] { toActiveWindow(false); });
    standard(window, lt("Close", "إغلاق"), QKeySequence(Qt::CTRL | Qt::Key_W), [] { toActiveWindow(true); });

    // Must come after every menu is filled and every shortcut set, since it reads the finished
    // items.
    if (QApplication::layoutDirection() == Qt::RightToLeft || VaultL::isArabic())
        isolateShortcuts(m_bar);
    // New actions start enabled, so this gives them their true state before the bar is first
    // shown.
    refreshEnabled();
    return m_bar;
}

void MainMenu::refreshEnabled()
{
    // Both answers are read once, so all items are set from the same state.
    const bool unlocked = m_host.isUnlocked();
    const bool email = m_host.hasAccountEmail();
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        it.value()->setEnabled(enabled(it.key(), unlocked, email));
}

// Carries out an Action for a click or a shortcut. A shortcut fires without opening a menu, so the
// refresh on aboutToShow has not run and the enabled state may be out of date; the conditions are
// therefore asked of the host again, and an unmet one ends without a message.
void MainMenu::perform(Action action)
{
    switch (action) {
    case Action::lockNow:
        m_host.lock();
        return;
    case Action::plans:
        if (m_host.isUnlocked())
            m_host.openSettings();
        return;
    case Action::signOutAccount:
        // Returns at the first suspension; the rest of the sign-out continues from the event loop.
        signOutAccount();
        return;
    case Action::newItem:
        // An unlocked vault is not enough here, because the main view may not be shown yet.
        if (m_host.isUnlocked() && m_host.hasMainView())
            m_host.showNew();
        return;
    case Action::bringIn:
        if (m_host.isUnlocked())
            m_host.openImport();
        return;
    case Action::bringInKeys:
        if (m_host.isUnlocked())
            m_host.openKeysImport();
        return;
    case Action::ask:
        if (m_host.isUnlocked())
            m_host.ask();
        return;
    case Action::addPhone:
        if (m_host.isUnlocked())
            m_host.addPhone();
        return;
    case Action::exportApple:
        m_host.exportFor(ExportStyle::apple);
        return;
    case Action::exportGoogle:
        m_host.exportFor(ExportStyle::google);
        return;
    case Action::findInVault:
        if (m_host.hasMainView())
            m_host.focusSearchField();
        return;
    case Action::refresh:
        if (m_host.hasMainView())
            m_host.reloadMain();
        return;
    }
}

QCoro::Task<void> MainMenu::signOutAccount()
{
    // The menu may be destroyed while the sign-out is awaited. The guarded pointer then turns
    // null, and the check after the wait must come before m_host is used, as that is a member of
    // this object.
    QPointer<MainMenu> self(this);
    try {
        co_await m_host.signOut();
    } catch (const std::exception&) {
        // Signing out here does not fail; the toast is shown whatever the site said.
    }
    if (!self)
        co_return;
    m_host.toast(VaultL::t(QStringLiteral("Signed out of your Quenor Account. Your Rariv is unchanged."),
        QStringLiteral("سجّلت الخروج من حساب Quenor. Rariv كما هو دون تغيير.")));
}
