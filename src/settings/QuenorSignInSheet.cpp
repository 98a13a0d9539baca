/*
 * Shows a window-modal sheet that offers a sign-in through the browser and closes itself soon
 * after the account reports success. The sheet owns the link to AccountSignIn, while the pane
 * inside it just draws the states and calls back through onSignIn and onLater. A click starts the
 * sign-in, and the account's changed signal returns through signInChanged(), which updates the
 * pane and starts the closing timer. present() keeps one opened sheet at a time through a shared
 * pointer. The later button, Escape and the timer all end in close(), which does its work once.
 */
#include "settings/QuenorSignInSheet.h"

#include "app/account/AccountSignIn.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "platform/SeamSlots.h"
#include "text/VaultL.h"
#include "design/tokens/AppLogo.h"
#include "design/windows/OffScreen.h"
#include "design/motion/QNMotion.h"
#include "design/display/QNOrbLoader.h"
#include "design/surfaces/QNSurface.h"
#include "design/tokens/QNType.h"
#include "settings/SettingsWindow.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The one opened sheet. It is returned by reference so present() and close() can set it, and the
// QPointer clears itself if the sheet is destroyed some other way.
QPointer<QuenorSignInSheet>& openSheet()
{
    static QPointer<QuenorSignInSheet> sheet;
    return sheet;
}

using VaultL::lt;

QString signInWords()
{
    return lt("Sign in with Quenor", "سجّل الدخول عبر Quenor");
}

QString waitWords()
{
    return lt("Finish signing in in your browser. This window updates by itself.",
        "أكمل تسجيل الدخول في المتصفح. تتحدّث هذه النافذة من تلقاء نفسها.");
}

} // namespace

// A slot for a function that builds another pane. While it is empty, the constructor uses
// BrowserSignInPane with the same four arguments.
QuenorSignInSheet::MakePane& QuenorSignInSheet::makePane()
{
    static MakePane make;
    return make;
}

QString QuenorSignInSheet::why()
{
    return lt("One sign-in for every Quenor app on this computer. Rariv works just the same without it.",
        "تسجيل دخول واحد لكل تطبيقات Quenor على هذا الحاسوب. وتعمل الخزنة كما هي من دونه.");
}

// The account is held by reference and must outlive the sheet. The dialog starts without a parent;
// present() gives it one just before opening, and an off-screen sheet stays without.
QuenorSignInSheet::QuenorSignInSheet(AccountSignIn& signIn)
    : QDialog(nullptr)
    , m_signIn(signIn)
{
    setObjectName(QStringLiteral("quenorSignIn"));
    const QString app = QStringLiteral("Quenor Rariv");
    const QString later = lt("Not now", "ليس الآن");
    m_pane = makePane() ? makePane()(app, why(), QStringLiteral("vault"), later)
                        : new BrowserSignInPane(app, why(), QStringLiteral("vault"), later);

    setWindowModality(Qt::WindowModal);
    setFixedSize(side, side);
    QNCard* ground = QNCard::glass(0);
    ground->setTone(QNCard::Tone::raised);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ground);
    // The pane is as tall as the sheet: a layout margin would push it past the card's edge.
    auto* centre = new QGridLayout(ground);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(m_pane, 0, 0, Qt::AlignCenter);

    QPointer<QuenorSignInSheet> self(this);
    AccountSignIn* account = &signIn;
    // The account is captured separately, so starting the sign-in doesn't depend on the sheet
    // still being there. The button stays usable while waiting, and a second click calls signIn()
    // again.
    m_pane->onSignIn = [self, account] {
        if (self)
            self->m_pane->waiting(true);
        account->signIn();
    };
    m_pane->onLater = [self] {
        if (self)
            self->close();
    };
    // Queued, so the pane is updated from the event loop and not in the middle of the account's
    // own code. The connection is kept so that close() can cut it.
    m_watcher
        = connect(&signIn, &AccountSignIn::changed, this, &QuenorSignInSheet::signInChanged, Qt::QueuedConnection);
}

// Covers a sheet destroyed without close(), for example along with its parent window. Cutting a
// connection that is already cut does no harm.
QuenorSignInSheet::~QuenorSignInSheet()
{
    disconnect(m_watcher);
}

// The signal alone doesn't mean success, so anything short of signed in leaves the pane waiting.
// If it comes twice while signed in, two timers run and close() ignores the second.
void QuenorSignInSheet::signInChanged()
{
    if (!m_signIn.isSignedIn())
        return;
    m_pane->signedIn(m_signIn.email());
    QPointer<QuenorSignInSheet> self(this);
    QTimer::singleShot(closeAfterMs, this, [self] {
        if (self)
            self->close();
    });
}

// Returns null when there is no account service or no window to sit on. In the second case the
// sign-in starts directly, without a sheet, unless running off screen. An off-screen sheet is
// returned unopened and isn't recorded in openSheet().
QuenorSignInSheet* QuenorSignInSheet::present(QWidget* over)
{
    QWidget* window = over ? over->window() : nullptr;
    AccountSignIn* signIn = SettingsWindow::services().signIn;
    if (!signIn)
        return nullptr;
    if (!window) {
        if (!OffScreen::on())
            signIn->signIn();
        return nullptr;
    }
    auto* sheet = new QuenorSignInSheet(*signIn);
    if (OffScreen::on()) {
        OffScreen::setLastSheet(sheet);
        return sheet;
    }
    // Must come before the new sheet is recorded, while openSheet() still leads to the earlier
    // one.
    if (QuenorSignInSheet* earlier = openSheet())
        earlier->close();
    openSheet() = sheet;
    // The flags are passed along because setParent() without them would turn the dialog into a
    // plain child widget inside the window. From here the window also owns the sheet.
    sheet->setParent(window, sheet->windowFlags() | Qt::Sheet);
    // Centred across the window, 24 below its top. A window 40 narrower than the sheet gives an
    // offset of -20, so the sheet sticks out evenly on both sides.
    sheet->move(window->geometry().x() + (window->width() - side) / 2, window->geometry().y() + 24);
    // open() returns at once, unlike exec(), so the entrance animation can start right after it.
    sheet->QDialog::open();
    sheet->m_pane->play();
    return sheet;
}

QuenorSignInSheet* QuenorSignInSheet::shown()
{
    return openSheet();
}

void QuenorSignInSheet::close()
{
    if (m_closed)
        return;
    // Set before done() and QDialog::close(), since Qt's closing path can call reject(), which
    // leads back here.
    m_closed = true;
    disconnect(m_watcher);
    // A sheet that isn't the recorded one, such as an off-screen one, must not clear another
    // sheet's entry.
    if (openSheet() == this)
        openSheet() = nullptr;
    done(QDialog::Rejected);
    QDialog::close();
    // Deleted later because close() can run inside a click of a button that belongs to this sheet.
    deleteLater();
}

void QuenorSignInSheet::keyPressEvent(QKeyEvent* event)
{
    // Just these four modifiers count, so a flag such as the keypad's doesn't stop Escape from
    // closing.
    const Qt::KeyboardModifiers held
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Escape) {
        // Escape with a modifier is some other command, not "close".
        if (held == Qt::NoModifier)
            close();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Sends QDialog's own ways of dismissing through close(), so the record is cleared and the sheet
// deleted in those cases too.
void QuenorSignInSheet::reject()
{
    close();
}

// Builds the loader and the status line hidden; waiting() and signedIn() bring them up. The
// callbacks are still empty here, so the buttons read them at click time.
BrowserSignInPane::BrowserSignInPane(
    const QString& appName, const QString& why, const QString& logo, const QString& laterTitle, QWidget* parent)
    : SignInPane(parent)
{
    setFixedWidth(380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(QNSpace::m));
    QWidget* picture = AppLogo::view(logo, 72);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    WrapLabel* name = UI::label(appName, QNType::Role::title, QFont::DemiBold);
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name);
    WrapLabel* reason = UI::label(why, QNType::Role::body, QFont::Normal, QN::text2(), 3);
    reason->setAlignment(Qt::AlignHCenter);
    layout->addWidget(reason);
    layout->addSpacing(int(QNSpace::s));

    auto* main = UI::button(signInWords(), true, QNButton::Size::large, [this] {
        if (onSignIn)
            onSignIn();
    });
    main->setObjectName(QStringLiteral("signInMain"));
    m_main = main;
    layout->addWidget(main, 0, Qt::AlignHCenter);
    m_loader = new QNOrbLoader(28, QNOrbLoader::Mode::spin);
    m_loader->hide();
    layout->addWidget(m_loader, 0, Qt::AlignHCenter);
    m_status = UI::label(QString(), QNType::Role::footnote, QFont::Normal, QN::text2(), 2);
    m_status->setAlignment(Qt::AlignHCenter);
    m_status->hide();
    layout->addWidget(m_status);
    auto* later = UI::button(laterTitle, false, QNButton::Size::regular, [this] {
        if (onLater)
            onLater();
    });
    later->setObjectName(QStringLiteral("signInLater"));
    m_later = later;
    layout->addWidget(later, 0, Qt::AlignHCenter);
}

void BrowserSignInPane::play()
{
    QList<QWidget*> views;
    // Direct children only, so a nested widget isn't animated on top of its parent. isHidden()
    // reports an explicit hide, which leaves out the loader and status line even if the pane
    // itself isn't on screen.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isHidden())
            views.append(child);
    QNMotion::stagger(views, 6, 0.06);
}

void BrowserSignInPane::waiting(bool on)
{
    m_loader->setVisible(on);
    m_status->setVisible(on);
    m_status->setText(on ? waitWords() : QString());
    static_cast<QNButton*>(m_main)->setTitle(on ? lt("Open the browser again", "افتح المتصفح مجدداً") : signInWords());
}

// waiting(false) has to come first: it hides and empties the status line, and would wipe the
// message if it ran after it. Both buttons then go, as there is nothing left to choose.
void BrowserSignInPane::signedIn(const std::optional<QString>& email)
{
    waiting(false);
    m_status->setText(email
            ? VaultL::t(QStringLiteral("Signed in as ") + *email, QStringLiteral("سجّلت الدخول باسم ") + *email)
            : lt("Signed in.", "تم تسجيل الدخول."));
    m_status->setVisible(true);
    m_main->hide();
    m_later->hide();
    QNMotion::popIn(m_status);
}

QString BrowserSignInPane::status() const
{
    // Tests isHidden(), not isVisible(), so the text can be read even while the sheet was never
    // opened.
    return m_status->isHidden() ? QString() : m_status->text();
}

RARIV_LONE_SLOT(QuenorSignInSheet::makePane)
