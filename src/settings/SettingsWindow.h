#pragma once
// The Settings window: a sidebar of five sections beside the page of the chosen one. Every page is
// built once, when the window is made, from the open session and the settings of that moment;
// switching sections only shows another page. The section shown last is remembered for the
// rest of the run (never stored), and every new window opens at it.
//
// Pages of other folders (passwords, codes and approvals, apps and tools) and the sheets that open
// from here but are built elsewhere (emergency access, the Emergency Kit, the shared sign-in view)
// arrive through seams(); a page nobody supplied shows its title alone and a missing sheet's
// button is not shown. Main thread only.
#include "app/views/Sheet.h"
#include "core/crypto/SecretKey.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class AccountSignIn;
class MainViewHost;
class QNAlertDialog;
class FingerprintUnlock;
class PinUnlock;
class QComboBox;
class QNRow;
class QNSwitch;
class QVBoxLayout;
class SecretKeyStore;
class VaultAPI;
class VaultSession;
struct VaultEntry;

class SettingsWindow : public Sheet {
    Q_OBJECT
public:
    enum class Section { account = 0, security = 1, passwords = 2, codes = 3, apps = 4 };
    static QList<Section> allSections();
    static std::optional<Section> section(int rawValue);
    static QString title(Section section);
    static QString tip(Section section);
    static QString symbol(Section section);

    static constexpr qreal contentWidth = 560;
    // The main window's own height: the window comes down over it and stays inside it, its pages
    // scrolling where they are taller (Arabic wraps longer).
    static constexpr qreal tallestHeight = 780;
    // The sidebar, the page, the gap of 24 between them and the sheet's insets of 24 on each side.
    static qreal windowWidth();

    // What the window acts through; live() gives the application's, tests put their own.
    struct Services {
        VaultSession* session = nullptr;
        AccountSignIn* signIn = nullptr;
        PinUnlock* pin = nullptr;
        FingerprintUnlock* touch = nullptr;
        SecretKeyStore* keys = nullptr;
        // A client of the vault server without a token, for proving a typed password.
        std::function<std::shared_ptr<VaultAPI>()> api;
        // Reopens the application in a new language.
        std::function<void()> relaunch;
        // For the devices' "last open" times.
        Clock clock;
        // The main view while it is shown, for the undo bar.
        std::function<MainViewHost*()> mainView;
        static Services live();
        RARIV_SLOTS(session, signIn, pin, touch, keys, api, relaunch, clock, mainView)
    };
    static Services& services();

    // Neighbours built in other folders. An empty slot leaves its page empty or its button out.
    struct Seams {
        std::function<void(SettingsWindow& sheet)> passwordsPage;
        std::function<void(SettingsWindow& sheet)> codesPage;
        std::function<void(SettingsWindow& sheet)> appsPage;
        std::function<void(QWidget* over)> emergency;
        std::function<void(const QString& email, const SecretKey& key, QWidget* over)> saveKit;
        RARIV_SLOTS(passwordsPage, codesPage, appsPage, emergency, saveKit)
    };
    static Seams& seams();

    // The section every new window opens at.
    static Section lastSection();
    static void setLastSection(Section section);

    SettingsWindow();
    ~SettingsWindow() override;

    // Makes a new window and presents it over `over`'s window, at lastSection() (or at `section`,
    // which becomes the last section first). Gives the window; it is dropped when nothing shows it.
    static SettingsWindow* openOver(QWidget* over);
    static SettingsWindow* openOver(QWidget* over, Section section);

    // While a page is being built, views go onto that page; otherwise onto the sheet's own column.
    void add(QWidget* view, std::optional<qreal> spacing = std::nullopt, bool full = false) override;

    // Makes a section's page the one shown and selects its row.
    void show(Section section);
    using Sheet::show;
    // A sidebar row's action: the row's "section" property names the section; any other value is
    // ignored.
    void pick(QNRow* row);

    Section shown() const { return m_shown; }
    QWidget* page(Section section) const { return m_pages.value(int(section)); }
    QNRow* row(Section section) const { return m_rows.value(int(section)); }
    QWidget* pageArea() const { return m_area; }
    // The window this sheet is attached to, or the one it was made for while off screen.
    QWidget* owner() const;
    void setOwner(QWidget* window) { m_owner = window; }

    // Page actions. The account page:
    QCoro::Task<void> signOut();
    void signInWithQuenor();
    QCoro::Task<void> languageChanged(QComboBox* popUp);
    // The security page:
    void addPhone();
    void showPassword();
    void saveKitAgain();
    void showEmergency();
    void removeDevice(QAbstractButton* button);
    void travelChanged(QNSwitch* toggle);
    void iconsChanged(QNSwitch* toggle);
    void startFresh();
    void pinChanged(QNSwitch* toggle);
    void touchChanged(QNSwitch* toggle);

    // Controls the tests and the demo reach.
    QComboBox* languagePopUp() const { return m_language; }
    QNSwitch* travelSwitch() const { return m_travel; }
    QNSwitch* pinSwitch() const { return m_pin; }
    QNSwitch* touchSwitch() const { return m_touch; }
    QNSwitch* iconsSwitch() const { return m_icons; }

    // The setting "siteIcons": fetch each login site's icon once; on unless stored as false.
    static bool siteIconsOn();
    static void setSiteIconsOn(bool on);

Q_SIGNALS:
    // A flow of this window ended (for tests: a switch's flow, a removal, start fresh).
    void settled();

private:
    void buildPage(Section section);
    void buildAccount();
    void buildSecurity();
    void phoneCard();
    void devicesSection();
    void travelSection();
    void unlockCards();
    // A line where an unlock switch would be, saying why it is not offered.
    void missingUnlock(const QString& why, const QString& name);
    QWidget* settingCard(const QString& symbol, const QString& title, const QString& detail, QWidget* control,
        Qt::Alignment align = Qt::AlignVCenter, int detailLines = 2);

    // Asks for the vault password in an alert with a secure field over this window: the text as
    // typed (empty stays empty), or nullopt when any other button ended it.
    QCoro::Task<std::optional<QString>> askPassword(QString title, QString detail, QString action, QString name);
    // Shows a built alert with a one-line field (secure or plain) as its accessory; the same answer.
    QCoro::Task<std::optional<QString>> askInField(QNAlertDialog* alert, QString placeholder, bool secure);
    QCoro::Task<void> removeDeviceTask(QString id);
    QCoro::Task<void> travelOn(QPointer<QNSwitch> toggle);
    QCoro::Task<void> travelOff(QPointer<QNSwitch> toggle);
    QCoro::Task<void> startFreshTask();
    QCoro::Task<void> moveToTrash(QList<VaultEntry> items);
    QCoro::Task<void> pinTask(QPointer<QNSwitch> toggle, bool on);
    QCoro::Task<void> pinStateTask(QString email);
    void touchCard(const QString& email);
    QCoro::Task<void> touchTask(QPointer<QNSwitch> toggle, bool on);
    QCoro::Task<void> touchStateTask(QString email);

    QHash<int, QWidget*> m_pages;
    QHash<int, QNRow*> m_rows;
    QVBoxLayout* m_building = nullptr;
    QWidget* m_buildingPage = nullptr;
    QWidget* m_area = nullptr;
    Section m_shown = Section::account;
    QPointer<QWidget> m_owner;
    QComboBox* m_language = nullptr;
    QNSwitch* m_travel = nullptr;
    QNSwitch* m_pin = nullptr;
    QNSwitch* m_touch = nullptr;
    QNSwitch* m_icons = nullptr;
};
