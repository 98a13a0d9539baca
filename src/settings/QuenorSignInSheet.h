#pragma once
// The small window, attached to the main window, in which the person signs in to the maker's web
// account. It hosts a sign-in pane (the maker's shared sign-in view once the sibling-apps folder
// supplies it through makePane(); until then a pane that signs in through the browser), watches
// the account sign-in, confirms a finished sign-in in place and closes itself 1.2 seconds later.
// "Not now" and Escape close it at any point. Main thread only.
#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <optional>

class AccountSignIn;
class QKeyEvent;
class QLabel;

// What the sheet needs of a sign-in view.
class SignInPane : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The entrance animation.
    virtual void play() = 0;
    // Shows (true) or leaves (false) the waiting-for-the-browser state.
    virtual void waiting(bool on) = 0;
    // The signed-in state, with the account's e-mail when there is one.
    virtual void signedIn(const std::optional<QString>& email) = 0;

    // The person chose the browser sign-in; "Not now".
    std::function<void()> onSignIn;
    std::function<void()> onLater;
};

class QuenorSignInSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int side = 560;
    static constexpr int closeAfterMs = 1200;

    // The shared sign-in view, made for the app name, the reason, the logo's tag and the later
    // button's title; empty: the browser pane below.
    using MakePane = std::function<SignInPane*(
        const QString& appName, const QString& why, const QString& logo, const QString& laterTitle)>;
    static MakePane& makePane();
    static QString why();

    explicit QuenorSignInSheet(AccountSignIn& signIn);
    ~QuenorSignInSheet() override;

    // Over a window: a new sheet, attached and playing (off screen: built and kept as the last
    // sheet). Without a window the browser sign-in opens at once.
    static QuenorSignInSheet* present(QWidget* over);
    static QuenorSignInSheet* shown();

    SignInPane* pane() const { return m_pane; }

public Q_SLOTS:
    // Ends and closes the sheet.
    void close();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void signInChanged();

    AccountSignIn& m_signIn;
    SignInPane* m_pane;
    QMetaObject::Connection m_watcher;
    bool m_closed = false;
};

// The pane that signs in through the browser: logo, name, reason, the sign-in button, "Not now",
// and a loader with the waiting text.
class BrowserSignInPane : public SignInPane {
    Q_OBJECT
public:
    BrowserSignInPane(const QString& appName, const QString& why, const QString& logo, const QString& laterTitle,
        QWidget* parent = nullptr);

    void play() override;
    void waiting(bool on) override;
    void signedIn(const std::optional<QString>& email) override;

    QWidget* mainButton() const { return m_main; }
    QWidget* laterButton() const { return m_later; }
    QString status() const;

private:
    QWidget* m_main;
    QWidget* m_later;
    QLabel* m_status;
    QWidget* m_loader;
};
