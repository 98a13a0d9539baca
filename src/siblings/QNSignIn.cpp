/*
 * Builds a fixed-size column with the app's icon, name, reason and buttons, and moves it between
 * offering sign-in, waiting for the browser, success and failure. Showing the view plays the
 * entrance and asks QuenorTavioSSO for an account; askFor hands an answer to setTavio, which turns
 * the main button into a continue button. A press then goes to onContinue or, without one, to
 * continueFor, which ends in signedIn or falls back to onSignIn. m_tavio, m_waiting and
 * m_pressOpensBrowser decide what the main button says and does.
 */
#include "siblings/QNSignIn.h"

#include "design/controls/QNButton.h"
#include "design/display/QNOrbLoader.h"
#include "design/motion/QNLayer.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNViews.h"
#include "design/tokens/QNType.h"
#include "platform/Detach.h"
#include "siblings/QuenorTavioSSO.h"

#include <QGuiApplication>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

using QNKitWords::fill;
using QNKitWords::lookup;

namespace {

// The maker's web site, where the browser sign-in opens.
const QString webDomain = QStringLiteral("quenor.com");

QCoro::Task<void> askFor(QPointer<QNSignIn> view)
{
    // The view may be destroyed while this waits, so it is held by a QPointer and tested after the
    // await. Without an account the view keeps its plain sign-in button.
    const std::optional<QuenorTavioSSO::TavioAccount> account = co_await QuenorTavioSSO::tavioAccount();
    if (view && account)
        view->setTavio(QNConnectAccount {account->name, account->email});
}

QCoro::Task<void> continueFor(QPointer<QNSignIn> view)
{
    const QuenorTavioSSO::Outcome outcome = co_await QuenorTavioSSO::continueWithTavio();
    if (!view)
        co_return;
    if (outcome.kind == QuenorTavioSSO::Outcome::Kind::signedIn) {
        const QString email = outcome.grant.email;
        view->signedIn(email);
        // Tested again because signedIn has run in between.
        if (view && view->onTavioSignedIn)
            view->onTavioSignedIn(email);
    } else if (view->onSignIn) {
        // Any outcome other than signedIn lands on the same callback as a plain press of the
        // sign-in button.
        view->onSignIn();
    }
}

// Plain text keeps an app name or e-mail that contains tags from being read as markup. The label
// starts without a parent; the column layout gives it one.
QNLabel* centred(const QString& text, const QFont& font, const QNColor& color)
{
    auto* label = new QNLabel(text, font, color);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

QNSignIn::Words QNSignIn::Words::english()
{
    Words w;
    w.signIn = lookup(QStringLiteral("Sign in with Quenor"));
    // The lookup key is the whole sentence with webDomain already in it, so changing the domain
    // changes this key and the one for useAnotherTip.
    w.signInTip = lookup(QStringLiteral("Opens ") + webDomain + QStringLiteral(" in your browser to sign in"));
    w.useAnother = lookup(QStringLiteral("Use another account"));
    w.useAnotherTip = lookup(
        QStringLiteral("Opens ") + webDomain + QStringLiteral(" in your browser to sign in with a different account"));
    w.continueAs = lookup(QStringLiteral("Continue as %@"));
    w.continueTip = lookup(QStringLiteral("Sign in as %@, the account Quenor Tavio uses"));
    w.waiting = lookup(QStringLiteral("Finish signing in in your browser. This window updates by itself."));
    w.openAgain = lookup(QStringLiteral("Open the sign-in page again"));
    w.signedInAs = lookup(QStringLiteral("Signed in as %@"));
    w.signedIn = lookup(QStringLiteral("Signed in"));
    return w;
}

QNSignIn::QNSignIn(const QString& appName, const QString& why, const std::optional<QPixmap>& icon,
    const std::optional<QString>& laterTitle, Words words, QWidget* parent)
    : SignInPane(parent)
    , m_words(std::move(words))
{
    setObjectName(QStringLiteral("qnSignIn"));
    setFixedSize(viewWidth, viewHeight);
    setAccessibleName(appName);

    m_box = new QWidget;
    m_box->setFixedSize(240, 240);
    // Made before the icon, so the icon is stacked above it. The 128-pixel icon is centred in the
    // 240-pixel box: (240 - 128) / 2 = 56.
    m_orb = new QNOrbLoader(240, QNOrbLoader::Mode::assemble, m_box);
    m_orb->setGeometry(0, 0, 240, 240);
    m_icon = new QLabel(m_box);
    m_icon->setObjectName(QStringLiteral("signInIcon"));
    m_icon->setGeometry(56, 56, 128, 128);
    m_icon->setAlignment(Qt::AlignCenter);
    // A null picture is passed on as it is, since scaling one only makes Qt warn. Others keep
    // their proportions: 256 x 128 becomes 128 x 64, centred in the label.
    const QPixmap picture = icon ? *icon : QGuiApplication::windowIcon().pixmap(128, 128);
    m_icon->setPixmap(picture.isNull() ? picture
                                       : picture.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Its shadow follows the logo's tile, whose corners are rounded by 28 at this size, not the
    // square the picture sits in.
    if (QNLayer* layer = QNLayer::ensure(m_icon))
        layer->cornerRadius = 28;
    QNMotion::float_(m_icon, 3);

    m_name = centred(appName, QNType::brandName(appName, 40), QN::text());
    m_name->setObjectName(QStringLiteral("signInName"));
    m_why = centred(why, QNType::lede(), QN::text2());
    m_why->setWordWrap(true);
    m_why->setFixedWidth(380);
    m_status = centred(QString(), QNType::small(), QN::text3());
    m_status->setObjectName(QStringLiteral("signInStatus"));
    m_status->setWordWrap(true);
    m_status->setFixedWidth(380);
    m_status->hide();

    m_button = new QNButton(m_words.signIn, QNButton::Kind::primary, QNButton::Size::large,
        QStringLiteral("person.crop.circle"));
    m_button->setObjectName(QStringLiteral("signInMain"));
    m_button->setMinimumWidth(260);
    m_another = new QNButton(m_words.useAnother, QNButton::Kind::secondary, QNButton::Size::large);
    m_another->setObjectName(QStringLiteral("signInAnother"));
    m_another->setMinimumWidth(260);
    m_another->hide();
    connect(m_button, &QPushButton::clicked, this, &QNSignIn::signInPressed);
    connect(m_another, &QPushButton::clicked, this, &QNSignIn::anotherPressed);
    // Without a title m_later stays null, and the column below and stackViews leave it out.
    if (laterTitle) {
        m_later = new QNButton(*laterTitle, QNButton::Kind::quiet, QNButton::Size::regular);
        m_later->setObjectName(QStringLiteral("signInLater"));
        m_later->setToolTip(*laterTitle);
        connect(m_later, &QPushButton::clicked, this, &QNSignIn::laterPressed);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    // 12 between the views, but 16 after the icon, 6 after the name and 24 after the reason.
    column->setSpacing(0);
    column->addStretch(1);
    // The gaps are spacers of their own and stay when a view is hidden: with m_another hidden, 12
    // + 12 = 24 lies between the main button and m_later. A null view is skipped together with its
    // gap.
    const QList<std::pair<QWidget*, int>> views {{m_box, 16}, {m_name, 6}, {m_why, 24}, {m_button, 12},
        {m_another, 12}, {m_later, 12}, {m_status, 0}};
    for (const auto& [view, after] : views) {
        if (!view)
            continue;
        column->addWidget(view, 0, Qt::AlignHCenter);
        if (after)
            column->addSpacing(after);
    }
    column->addStretch(1);

    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMs);
    // Ends the entrance by pausing the orb. A status line that is showing means waiting, signedIn
    // or failed has taken over the orb, so it is left alone. isHidden asks about the label itself,
    // even when the window is not visible.
    connect(m_settle, &QTimer::timeout, this, [this] {
        if (m_status->isHidden())
            m_orb->pause();
    });
    relabel();
}

QList<QWidget*> QNSignIn::stackViews() const
{
    QList<QWidget*> views {m_box, m_name, m_why, m_button, m_another};
    if (m_later)
        views.append(m_later);
    views.append(m_status);
    return views;
}

void QNSignIn::setWords(Words words)
{
    m_words = std::move(words);
    relabel();
}

void QNSignIn::setTavio(std::optional<QNConnectAccount> account)
{
    m_tavio = std::move(account);
    showTavio();
}

void QNSignIn::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, as when a minimised window returns;
    // they must not replay the entrance.
    SignInPane::showEvent(event);
    if (!event->spontaneous()) {
        play();
        askTavio();
    }
}

void QNSignIn::askTavio()
{
    // A show before QuenorTavioSSO has started leaves m_askedTavio false, so a later show can
    // still ask.
    if (!QuenorTavioSSO::isStarted() || m_tavio || m_askedTavio)
        return;
    // Set before the task starts, so showing the view again cannot start a second request, even if
    // the first finds no account.
    m_askedTavio = true;
    detach(askFor(QPointer<QNSignIn>(this)));
}

// Fits the buttons to m_tavio. With an account shown as "Sam", "Continue as %@" becomes "Continue
// as Sam" and the button for another account appears; without one that button is hidden.
void QNSignIn::showTavio()
{
    m_another->setVisible(m_tavio.has_value());
    if (m_tavio) {
        m_button->setTitle(fill(m_words.continueAs, m_tavio->shown()));
        m_button->setToolTip(fill(m_words.continueTip, m_tavio->email));
        m_button->setKind(QNButton::Kind::primary);
    } else {
        m_button->setTitle(m_words.signIn);
        m_button->setToolTip(m_words.signInTip);
    }
}

void QNSignIn::relabel()
{
    m_another->setTitle(m_words.useAnother);
    m_another->setToolTip(m_words.useAnotherTip);
    // While waiting, the main button must keep offering to open the page again, so showTavio is
    // not called.
    if (m_waiting) {
        m_status->setText(m_words.waiting);
        m_button->setTitle(m_words.openAgain);
    } else {
        showTavio();
    }
}

void QNSignIn::play()
{
    m_orb->restart();
    QNMotion::popIn(m_icon, {0.5, 0.5}, 0.55);
    QNMotion::enter(m_name, 0, -8);
    QNMotion::enter(m_why, 0, -8);
    // Starting a running timer begins its count anew, so the orb gets the full settleMs after the
    // latest play.
    m_settle->start();
}

void QNSignIn::showStatus(const QString& text, bool danger)
{
    m_status->setText(text);
    // The colour is set on every call, or the red of an earlier failure would stay on the next
    // message.
    m_status->setColor(danger ? QN::dangerText() : QN::text3());
    m_status->show();
}

void QNSignIn::waiting(bool on)
{
    m_waiting = on;
    m_status->setVisible(on);
    if (on)
        showStatus(m_words.waiting, false);
    // When waiting ends, showTavio below replaces this title if an account is known.
    m_button->setTitle(on ? m_words.openAgain : m_words.signIn);
    m_button->setKind(on ? QNButton::Kind::secondary : QNButton::Kind::primary);
    if (on) {
        m_another->hide();
        // Makes a press open the browser again even when m_tavio holds an account.
        m_pressOpensBrowser = true;
        m_orb->setMode(QNOrbLoader::Mode::spin);
        m_orb->resume();
    } else {
        m_pressOpensBrowser = false;
        showTavio();
        m_orb->setMode(QNOrbLoader::Mode::assemble);
        m_orb->pause();
    }
}

void QNSignIn::signedIn(const std::optional<QString>& email)
{
    // Clears the flag directly: waiting(false) would hide the status line and bring back the
    // choice of accounts. A missing or empty e-mail gives the text without an address.
    m_waiting = false;
    showStatus(email && !email->isEmpty() ? fill(m_words.signedInAs, *email) : m_words.signedIn, false);
    m_orb->setMode(QNOrbLoader::Mode::assemble);
    m_orb->pause();
    QNMotion::success(this, 56);
}

void QNSignIn::failed(const QString& message)
{
    // Must come before showStatus, because waiting(false) hides the status line.
    waiting(false);
    showStatus(message, true);
    QNMotion::shake(m_button);
}

void QNSignIn::signInPressed()
{
    if (m_tavio && !m_pressOpensBrowser) {
        // A host that sets onContinue takes over completely; continueFor is not started as well.
        if (onContinue) {
            onContinue();
            return;
        }
        detach(continueFor(QPointer<QNSignIn>(this)));
        return;
    }
    if (onSignIn)
        onSignIn();
}

void QNSignIn::anotherPressed()
{
    if (onSignIn)
        onSignIn();
}

void QNSignIn::laterPressed()
{
    if (onLater)
        onLater();
}
