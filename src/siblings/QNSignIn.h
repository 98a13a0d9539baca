#pragma once
// The maker's shared sign-in view: the app's icon and name, why to sign in, and either "Continue
// as …" with the account the side-column app is signed in to (single sign-on) or the browser
// sign-in; then waiting, success or failure. It knows nothing of the account store: the host
// (the maker-account sheet) reacts to its callbacks. Main thread only.
#include "settings/QuenorSignInSheet.h"
#include "siblings/QNConnect.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QNButton;
class QNLabel;
class QNOrbLoader;
class QTimer;

class QNSignIn : public SignInPane {
    Q_OBJECT
public:
    // The ten texts, each from the family table by its English wording.
    struct Words {
        QString signIn;
        QString signInTip;
        QString useAnother;
        QString useAnotherTip;
        QString continueAs; // "%@": the account's shown name
        QString continueTip; // "%@": its e-mail
        QString waiting;
        QString openAgain;
        QString signedInAs; // "%@": the e-mail
        QString signedIn;
        bool operator==(const Words&) const = default;
        // Every default, looked up in the current language.
        static Words english();
    };

    static constexpr int viewWidth = 520;
    static constexpr int viewHeight = 560;
    static constexpr int settleMs = 3200;

    // No icon: the running application's.
    QNSignIn(const QString& appName, const QString& why, const std::optional<QPixmap>& icon = std::nullopt,
        const std::optional<QString>& laterTitle = std::nullopt, Words words = Words::english(),
        QWidget* parent = nullptr);

    const Words& words() const { return m_words; }
    void setWords(Words words);
    bool isWaiting() const { return m_waiting; }
    QNButton* button() const { return m_button; }
    QNButton* anotherButton() const { return m_another; }
    QNButton* laterButton() const { return m_later; }
    QNLabel* statusLine() const { return m_status; }
    QNOrbLoader* orb() const { return m_orb; }
    // The views of the column, top to bottom.
    QList<QWidget*> stackViews() const;

    // Continue with the side-column account, when the host handles it itself.
    std::function<void()> onContinue;
    // Single sign-on succeeded, with the account's e-mail.
    std::function<void(const QString& email)> onTavioSignedIn;

    const std::optional<QNConnectAccount>& tavio() const { return m_tavio; }
    void setTavio(std::optional<QNConnectAccount> account);
    bool askedTavio() const { return m_askedTavio; }

    void askTavio();
    void play() override;
    void waiting(bool on) override;
    void signedIn(const std::optional<QString>& email) override;
    void failed(const QString& message);

public Q_SLOTS:
    void signInPressed();
    void anotherPressed();
    void laterPressed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showTavio();
    void relabel();
    void showStatus(const QString& text, bool danger);

    Words m_words;
    bool m_waiting = false;
    QNOrbLoader* m_orb;
    QLabel* m_icon;
    QNLabel* m_name;
    QNLabel* m_why;
    QNLabel* m_status;
    QNButton* m_button;
    QNButton* m_later = nullptr;
    QNButton* m_another;
    QWidget* m_box;
    std::optional<QNConnectAccount> m_tavio;
    bool m_askedTavio = false;
    QTimer* m_settle;
    bool m_pressOpensBrowser = false;
};
