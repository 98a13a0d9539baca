#pragma once
// The door: what fills the main window while no vault is open. One card at a time (sign in, make
// a Rariv, the e-mailed code, the Emergency Kit, unlock) beside the product's name and a fan of
// feature cards. The door never opens the session itself: it hands the opened account to onOpen.
//
// Slow work (key derivation, server calls, the secret store) runs in coroutines on the main
// thread that await work done elsewhere; while one runs the card's main button shows it is busy
// and every other control of the door does nothing. Main thread only.
#include "core/account/VaultAccount.h"
#include "window/DoorRules.h"
#include "window/door/DoorCard.h"

#include "design/controls/QNButton.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QNOrbLoader;
class SecretKeyStore;
class UsageBar;
class VaultChip;
class VaultToolbar;
class WrapLabel;

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    using Step = DoorRules::Step;
    using Account = std::shared_ptr<VaultAccount>;

    WelcomeView();
    ~WelcomeView() override;

    // Set by the window controller; called with the opened account.
    std::function<void(Account)> onOpen;

    Step step() const { return m_step; }
    // Builds the card of a step. Not animated, the same card with the same inputs is kept as it
    // is, with whatever was typed in it.
    void show(Step step, bool animated);
    // The closing animation once the vault opened.
    void unlocked();

    // Key-derivation rounds for new accounts: the default, lowered by tests and the demo run.
    static qint64 rounds();
    static void setRounds(std::optional<qint64> rounds);
    // Where Secret Keys are kept: the process's store unless tests give another.
    static SecretKeyStore& keyStore();
    static void setKeyStore(SecretKeyStore* store);
    // The address the service check asks about when no maker-account e-mail is known.
    static QString probeAddress();
    // The maker-account sign-in's e-mail, when someone is signed in (tests answer for it).
    static std::function<std::optional<QString>()>& makerEmail();
    // How long a down service waits before it is asked again.
    static std::chrono::milliseconds& serviceRecheck();

    // Hooks of the demonstration run and tests.
    void demoFill(const QString& email, const QString& password);
    void demoFillCode(const QString& code);
    void demoFillSecretKey(const QString& text);
    void demoPress();
    const std::optional<VaultAccount::Pending>& demoPending() const { return m_pending; }

    // For tests and the demo's checks: what the card shows now.
    bool isBusy() const { return m_busy; }
    bool serviceLive() const { return m_serviceLive; }
    QString shownMessage() const; // empty while no message shows
    QNButton* mainButton() const { return m_mainButton; }
    QLineEdit* emailField() const { return m_emailField; }
    QLineEdit* passwordField() const { return m_passwordField; }
    QLineEdit* repeatField() const { return m_repeatField; }
    QLineEdit* secretField() const { return m_secretField; }
    QLineEdit* codeField() const { return m_codeField; }
    QCheckBox* understood() const { return m_understood; }
    UsageBar* strengthBar() const { return m_strength; }
    QWidget* card() const { return m_card; }
    QWidget* content() const { return m_content; }
    QWidget* fan() const { return m_fan; }
    VaultChip* lockedChip() const { return m_lockedChip; }
    // The link buttons of the current card, in order.
    QList<QNButton*> links() const { return m_links; }
    // Resolves when the first card has been chosen and shown.
    bool isReady() const { return m_ready; }

public Q_SLOTS:
    void goMake();
    void goSignIn();
    // From the service-down card to the card before it.
    void goBack();
    void forgotPassword();
    void make();
    void confirm();
    void signIn();
    void unlock();
    // The unlock card's PIN form: unlock with the PIN, or switch to the password this time.
    void pinUnlock();
    void usePassword();
    void saveKit();
    void finishKit();
    // The fingerprint check's unlock, by its button or by itself when the door is looked at.
    void touchUnlock();

public:
    // For tests: how often the door asked for the fingerprint by itself.
    int autoAsks() const { return m_autoAsks; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    using Work = std::function<QCoro::Task<void>()>;

    void buildFrame();
    void placeFrame();
    QCoro::Task<void> chooseFirstStep();
    QCoro::Task<void> checkService();
    void makerChanged();
    QCoro::Task<void> askForgotten();

    void run(const QString& title, const QString& busyText, Work work);
    QCoro::Task<void> runWork(QString title, Work work);
    void busy(bool on, const QString& text);
    void showMessage(const QString& text);
    // A quiet line in the message's place while something outside the door asks the person.
    void showWaiting(const QString& text);
    void clearMessage();
    bool linksAllowed() const { return !m_busy; }

    QCoro::Task<void> makeWork(QString email, QString password);
    QCoro::Task<void> confirmWork(VaultAccount::Pending pending, QString code);
    QCoro::Task<void> signInWork(QString email, QString password, SecretKey key);
    QCoro::Task<void> unlockWork(QString password);
    QCoro::Task<void> pinUnlockWork(QString pin);
    // Whether the PIN is on for the last account, and whether its password is due again.
    QCoro::Task<void> readPinState();

    // Every wrapped label of the door on the leading edge of the reading direction.
    static void alignNaturally(QWidget* root);
    // Lays a card out: the one place where a card's value becomes views.
    void layOut(const DoorCard& card, bool animated);
    QPointer<QLineEdit>& fieldFor(DoorCard::Input input);
    void act(DoorCard::Action action);
    QWidget* keyBox(const QString& keyText);
    QWidget* checksBox(const QList<DoorCard::Check>& checks);
    QWidget* touchButton(const QString& title, bool lead);
    QWidget* separatorRow(const QString& text);
    // Reads again whether fingerprint unlock is there and on for the last account; a change
    // shows the unlock card again.
    QCoro::Task<void> refreshTouch();
    struct Touch;
    QCoro::Task<Touch> readTouch();
    QCoro::Task<void> touchWork(QString email);
    // Asks for the fingerprint by itself once per card, while the door's window is in front.
    void touchIfLookedAt();
    // After an unlock by password: once per account, offers the quicker ways this computer has.
    QCoro::Task<void> offerQuickUnlock(QString email, QString password, QPointer<QWidget> over);
    QString prefilledEmail() const;

    Step m_step = Step::signIn;
    std::optional<Step> m_back; // the card shown before the current one
    QWidget* m_card = nullptr;
    VaultToolbar* m_toolbar = nullptr;
    VaultChip* m_lockedChip = nullptr;
    QWidget* m_column = nullptr;
    QLabel* m_name = nullptr;
    QWidget* m_fan = nullptr;
    QList<QWidget*> m_fanPieces;
    QPointer<QWidget> m_content;
    WrapLabel* m_message = nullptr;
    std::optional<VaultAccount::Pending> m_pending;
    Account m_opened;
    QPointer<QLineEdit> m_emailField;
    QPointer<QLineEdit> m_passwordField;
    QPointer<QLineEdit> m_repeatField;
    QPointer<QLineEdit> m_secretField;
    QPointer<QLineEdit> m_codeField;
    QCheckBox* m_understood = nullptr;
    QWidget* m_understoodRow = nullptr;
    UsageBar* m_strength = nullptr;
    QPointer<QNButton> m_mainButton;
    QPointer<QNButton> m_busyButton;
    QList<QNButton*> m_links;
    std::optional<QString> m_shownSignature;
    QString m_shownMaker; // the maker-account e-mail the shown card was built with
    bool m_serviceLive = true;
    QPointer<QNOrbLoader> m_buttonOrb;
    bool m_busy = false;
    bool m_ready = false;
    // The last account opened here, and its Secret Key when this computer still holds it.
    std::optional<QString> m_lastEmail;
    std::optional<SecretKey> m_storedKey;
    bool m_pinOn = false;
    bool m_pinDue = false;
    // The PIN is on but the chip did not answer when the door looked.
    bool m_pinChipGone = false;
    // The person chose the password instead of the PIN, or the PIN is gone.
    bool m_passwordThisTime = false;
    // Fingerprint unlock for the last account, as last read (DoorCards::Facts' touch fields).
    struct Touch {
        bool available = false;
        bool on = false;
        bool due = false;
        bool keyGone = false;
        bool operator==(const Touch&) const = default;
    };
    QPointer<QNButton> m_touchButton;
    Touch m_touch;
    bool m_touchRead = false;
    bool m_touchBusy = false;
    bool m_askedThisLock = false;
    int m_autoAsks = 0;
};
