/*
 * Chooses and runs the card that fills the window while no account is open. The constructor builds
 * the frame and the shared controls, then chooseFirstStep reads the stored key and the
 * quick-unlock state and shows a card. Each later change of card goes through show, which gathers
 * the door's state into facts and hands the resulting card to layOut. A button's slot checks its
 * fields and passes a coroutine to run, which marks the door busy, turns a thrown error into a
 * message and frees the door again. An opened account leaves through onOpen. Coroutines hold a
 * QPointer to the door and check it after waiting, since the door may be deleted meanwhile.
 */
#include "window/WelcomeView.h"

#include "app/account/AccountSignIn.h"
#include "app/launch/AppConfig.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/ServerAPI.h"
#include "app/session/VaultSession.h"
#include "app/unlock/FingerprintUnlock.h"
#include "app/unlock/PinUnlock.h"
#include "app/views/InitialTile.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/UsageBar.h"
#include "app/views/WrapLabel.h"
#include "core/VaultError.h"
#include "platform/SeamSlots.h"
#include "text/VaultL.h"
#include "core/records/VaultText.h"
#include "design/tokens/QNBlend.h"
#include "design/motion/QNMotion.h"
#include "design/display/QNOrbLoader.h"
#include "design/surfaces/QNSurface.h"
#include "design/messages/QNToast.h"
#include "design/surfaces/QNViews.h"
#include "design/VaultList.h"
#include "platform/SharedSettings.h"
#include "window/EmergencyKit.h"
#include "window/ForgotPasswordSheet.h"
#include "window/door/DoorFan.h"

#include <QCheckBox>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QWindow>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <nlohmann/json.hpp>

namespace {

QString tr2(const char* en, const char* ar)
{
    return VaultL::lt(en, ar);
}

// An empty value means that nobody has set the rounds, and rounds() then answers with the default.
// Being static, the setting is shared by every door in the process.
std::optional<qint64>& roundsSetting()
{
    static std::optional<qint64> rounds;
    return rounds;
}

// Null stands for the process's shared store. The pointer is borrowed: nothing here deletes it, so
// a store given to setKeyStore has to outlive its use.
SecretKeyStore*& keyStoreSetting()
{
    static SecretKeyStore* store = nullptr;
    return store;
}

QString unlockingText()
{
    return tr2("Unlocking…", "جارٍ الفتح…");
}

} // namespace

void WelcomeView::alignNaturally(QWidget* root)
{
    // The leading edge, which a wrapped label turns into the right one in a right-to-left door
    // (an absolute right would be turned back to the left).
    for (WrapLabel* label : root->findChildren<WrapLabel*>()) {
        // The vertical part is carried over, since setAlignment replaces both directions at once.
        const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
        label->setAlignment(vertical | Qt::AlignLeading);
    }
}

// ---- settings ----

qint64 WelcomeView::rounds()
{
    return roundsSetting().value_or(VaultCrypto::defaultRounds);
}

void WelcomeView::setRounds(std::optional<qint64> rounds)
{
    roundsSetting() = rounds;
}

SecretKeyStore& WelcomeView::keyStore()
{
    return keyStoreSetting() ? *keyStoreSetting() : SecretKeyStore::shared();
}

void WelcomeView::setKeyStore(SecretKeyStore* store)
{
    keyStoreSetting() = store;
}

QString WelcomeView::probeAddress()
{
    return AppConfig::defaults()
        .value(QStringLiteral("door.probe"), QStringLiteral("service-check@quenor.invalid"))
        .toString();
}

// Gives back the function itself by reference, so a caller can put another in its place. Hence the
// double call elsewhere, makerEmail()(): the first pair of brackets fetches the function, the
// second asks it.
std::function<std::optional<QString>()>& WelcomeView::makerEmail()
{
    static std::function<std::optional<QString>()> email = [] { return AccountSignIn::shared().email(); };
    return email;
}

// Handed out by reference so that it can be changed. checkService reads it before each wait, so a
// new value counts from the next wait on.
std::chrono::milliseconds& WelcomeView::serviceRecheck()
{
    static std::chrono::milliseconds every = std::chrono::seconds(20);
    return every;
}

// ---- building ----

WelcomeView::WelcomeView()
{
    // Takes the keys itself on cards without fields, so that Return still reaches the main button.
    setFocusPolicy(Qt::ClickFocus);
    // The door is drawn dark whatever the desktop's appearance.
    QN::setLook(this, QNLook::dark);
    buildFrame();

    m_message = UI::label(QString(), QNType::Role::footnote, QFont::Normal, QN::warnText(), 3);
    m_message->hide();

    m_understood = new QCheckBox;
    m_understood->setAccessibleName(
        tr2("I understand nobody can reset my password.", "أفهم أن أحدًا لا يستطيع إعادة تعيين كلمة سري."));
    m_understoodRow = new QWidget(this);
    auto* tick = new QHBoxLayout(m_understoodRow);
    tick->setContentsMargins(0, 0, 0, 0);
    tick->setSpacing(8);
    // Kept at the top so that the box stays beside the first line when the words wrap.
    tick->addWidget(m_understood, 0, Qt::AlignTop);
    WrapLabel* tickText
        = UI::label(m_understood->accessibleName(), QNType::Role::footnote, QFont::Normal, QN::text2(), 2);
    tickText->setFont(QNType::small());
    // The words are a plain label with no click of their own; eventFilter turns a mouse release on
    // them into a tick.
    tickText->installEventFilter(this);
    tick->addWidget(tickText, 1);
    // The style draws the box in the Base colour and the tick in Text: a dark box with the accent's
    // tick, as the door's other controls, not a white box on the dark card.
    QPalette tint = m_understood->palette();
    tint.setColor(QPalette::Highlight, QN::accent().resolve(QNLook::dark));
    tint.setColor(QPalette::Base, QN::sunken().resolve(QNLook::dark));
    tint.setColor(QPalette::Text, QN::accentText().resolve(QNLook::dark));
    tint.setColor(QPalette::Window, QN::raised().resolve(QNLook::dark));
    m_understood->setPalette(tint);
    m_understoodRow->hide();

    m_strength = new UsageBar(this);
    m_strength->setProgress(true);
    m_strength->setFixedHeight(4);
    m_strength->hide();

    // Single sign-on may finish while the door shows: the card follows the account it names.
    connect(&AccountSignIn::shared(), &AccountSignIn::changed, this, &WelcomeView::makerChanged, Qt::QueuedConnection);
    // Comes after the message, the tick row and the strength bar on purpose. A QCoro task starts
    // running at once, and with no last account there is nothing to wait for, so the first card is
    // already shown before the constructor goes on.
    chooseFirstStep();
    // The fingerprint is asked for when the door's window comes to the front.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { touchIfLookedAt(); });
}

// Before the first card there is nothing to rebuild, as chooseFirstStep reads the maker's e-mail
// itself. While work runs, the card and its fields are left alone.
void WelcomeView::makerChanged()
{
    if (!m_ready || m_busy)
        return;
    const QString maker = makerEmail()().value_or(QString()).toLower();
    const QString typed = m_emailField ? m_emailField->text() : QString();
    if (DoorRules::rebuildsForMakerChange(m_step, typed, maker, m_shownMaker))
        show(m_step, false);
}

WelcomeView::~WelcomeView() = default;

void WelcomeView::buildFrame()
{
    setAttribute(Qt::WA_StyledBackground, false);
    QNBlendBackdrop::fill(this);

    m_toolbar = new VaultToolbar(QString(), this);
    m_lockedChip = new VaultChip(tr2("Locked", "مقفلة"), QStringLiteral("lock"), VaultChip::Tone::neutral);
    m_toolbar->trailing()->addWidget(m_lockedChip, 0, Qt::AlignVCenter);
    m_lockedChip->hide();

    m_column = new QWidget(this);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QNSpace::xl);
    m_name = new QNLabel(AppConfig::appName(), QNType::brandName(AppConfig::appName(), 30), QNBlend::text2());
    m_name->setTextFormat(Qt::PlainText);
    column->addWidget(m_name, 0, Qt::AlignLeading);
    m_card = new QWidget;
    auto* holder = new QVBoxLayout(m_card);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(0);
    column->addWidget(m_card);
    // Lets eventFilter see the card's layout requests, so that a card that grows or shrinks has
    // the frame placed again.
    m_card->installEventFilter(this);

    m_fan = DoorFan::build(m_fanPieces);
    m_fan->setParent(this);
    QNKit::notifyTree(this);
    alignNaturally(m_fan);

    placeFrame();
    QList<QWidget*> entrance {m_name};
    entrance += m_fanPieces;
    QNMotion::stagger(entrance, 8, 0);
}

// Sets every position in the frame by hand, as the door itself has no layout. Anything that
// changes the door's size, its reading direction or the card's height has to end in a call to
// this.
void WelcomeView::placeFrame()
{
    // Events can reach the door before buildFrame has made the column. The toolbar is made before
    // it, so a set column means the toolbar exists too.
    if (!m_column)
        return;
    m_toolbar->setGeometry(0, 0, width(), int(DoorRules::toolbarHeight));
    // The last fan piece is the footer and the ones before it are the cards; the loop below stops
    // one short for the same reason.
    auto* footer = m_fanPieces.isEmpty() ? nullptr : m_fanPieces.last();
    // heightForWidth answers -1 for a widget whose height does not depend on its width, which is
    // why the result is held at zero or more wherever it is used.
    const qreal footerHeight = footer ? footer->heightForWidth(int(DoorRules::fanWidth)) : 0;
    // 308 is where a fourth card ends: 3 steps of 48 down plus its height of 164. The footer
    // starts one gap below that.
    const qreal fanHeight = 308 + QNSpace::l + std::max<qreal>(0, footerHeight);
    QLayout* column = m_column->layout();
    const DoorRules::Frame frame = DoorRules::place(
        size(),
        [column](qreal cardWidth) {
            // The column's height depends on how its labels wrap at the width tried, so
            // DoorRules::place gets a function to measure with instead of one fixed height.
            return column->hasHeightForWidth() ? qreal(column->totalHeightForWidth(int(cardWidth)))
                                               : qreal(column->totalSizeHint().height());
        },
        fanHeight);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Frames are worked out for left-to-right and flipped here. In a door 1000 wide, a column from
    // 100 to 400 moves to 600 to 900. QRectF's right edge is exactly left plus width, so nothing
    // is off by one.
    auto mirrored = [this, rtl](const QRectF& r) {
        return rtl ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r;
    };
    m_column->setGeometry(mirrored(frame.column).toRect());
    m_fan->setGeometry(mirrored(frame.fan).toRect());
    for (int n = 0; n + 1 < m_fanPieces.size(); ++n) {
        // Each card lies 36 further along and 48 lower than the one before: the third, n = 2,
        // starts at 72, 96. Right to left, the offset along is counted from the fan's other edge,
        // inside the fan and not the door.
        const QRectF card(36 * n, 48 * n, 260, 164);
        m_fanPieces[n]->setGeometry(
            (rtl ? QRectF(DoorRules::fanWidth - card.right(), card.top(), card.width(), card.height()) : card)
                .toRect());
    }
    if (footer)
        footer->setGeometry(0, 308 + int(QNSpace::l), int(DoorRules::fanWidth), int(std::max<qreal>(0, footerHeight)));
    m_fan->setVisible(frame.fanShown);
}

void WelcomeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFrame();
}

void WelcomeView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        // Goes over the whole door, not just the fan, because the card's labels have to change
        // sides as well.
        alignNaturally(this);
        placeFrame();
    }
}

bool WelcomeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_card && event->type() == QEvent::LayoutRequest)
        placeFrame();
    // The check box's words tick it too.
    if (event->type() == QEvent::MouseButtonRelease && watched != m_card && !m_busy)
        m_understood->toggle();
    // The event is passed on after being looked at, so the card still handles its own layout
    // request.
    return QWidget::eventFilter(watched, event);
}

void WelcomeView::keyPressEvent(QKeyEvent* event)
{
    // Return presses the card's main button, from any field or from the card itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key is accepted below even when the button cannot be pressed, so Return during
        // running work does not travel on to the window around the door.
        if (m_mainButton && m_mainButton->isEnabled() && !m_busy)
            m_mainButton->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Finds the last account and its key, then the PIN and fingerprint state if there is a key, and
// shows the first card. Until m_ready is set at the end, makerChanged holds back.
QCoro::Task<void> WelcomeView::chooseFirstStep()
{
    QPointer<WelcomeView> self(this);
    // An empty e-mail is treated as none, so the key store is not asked about a nameless account.
    const auto lastEmail = [] {
        std::optional<QString> email = VaultSession::email();
        if (email && email->isEmpty())
            email.reset();
        return email;
    };
    std::optional<QString> last;
    std::optional<SecretKey> key;
    // The card is chosen from the account last opened here and its key as they stand when the
    // choice is made: an account opened here while the keyring answered is asked about again.
    for (;;) {
        last = lastEmail();
        key.reset();
        if (last) {
            // Between this wait and the check of self below no member is touched, since the door
            // may have been deleted while the store answered.
            const std::optional<QByteArray> bytes = co_await keyStore().load(*last);
            if (bytes)
                key = SecretKey::fromBytes(*bytes);
        }
        if (!self)
            co_return;
        // If account A was asked about and B was opened meanwhile, the two differ and the loop
        // runs again for B. Without this the card could pair B's door with A's key.
        if (lastEmail() == last)
            break;
    }
    m_lastEmail = last;
    m_storedKey = key;
    if (m_storedKey) {
        // Both quicker unlocks are read just when the key is here, because without it the unlock
        // card has nothing to unlock with.
        co_await readPinState();
        if (!self)
            co_return;
        // The first unlock card is built knowing the fingerprint's state, so its form, and its
        // ask by itself, are right from the start.
        const Touch touch = co_await readTouch();
        if (!self)
            co_return;
        m_touch = touch;
        m_touchRead = true;
    }
    m_ready = true;
    const bool maker = makerEmail()().has_value();
    show(DoorRules::firstStep(m_storedKey.has_value(), maker), true);
    if (!AppConfig::isDemo())
        checkService();
}

// An account whose key is on this computer comes first, then the maker's e-mail, and last an
// account opened here whose key is gone. The maker's address is in lower case; the last account's
// is given as it was stored.
QString WelcomeView::prefilledEmail() const
{
    const QString maker = makerEmail()().value_or(QString()).toLower();
    if (m_lastEmail && m_storedKey)
        return *m_lastEmail;
    if (!maker.isEmpty())
        return maker;
    return m_lastEmail.value_or(QString());
}

void WelcomeView::show(Step step, bool animated)
{
    const QString maker = makerEmail()().value_or(QString()).toLower();
    // The PIN form needs all four: the PIN is on, its password is not due, the chip answered, and
    // the person has not asked for the password this time. Otherwise the unlock card asks for the
    // password.
    const bool pinMode = step == Step::unlock && m_pinOn && !m_pinDue && !m_pinChipGone && !m_passwordThisTime;
    // Sums up the inputs that call for a rebuild when the step stays the same. The four
    // fingerprint flags become one number: available and on give 1 + 2 = 3, and a lost key adds 8
    // to make 11. A new input that changes the card belongs here too, or an unanimated show will
    // keep the old card.
    const QString signature = rawValue(step) + QLatin1Char('|') + maker + QLatin1Char('|')
        + (m_serviceLive ? QStringLiteral("true") : QStringLiteral("false")) + (pinMode ? QStringLiteral("|pin") : QString())
        + QLatin1Char('|')
        + QString::number(int(m_touch.available) + 2 * int(m_touch.on) + 4 * int(m_touch.due) + 8 * int(m_touch.keyGone));
    // Keeping the card keeps what was typed in its fields. An animated show skips this test and
    // builds anew.
    if (!animated && m_shownSignature == signature && m_content)
        return;
    // m_step starts out as signIn, so a first sign-in card would not look like a change; the
    // missing content tells it apart.
    const bool changed = step != m_step || !m_content;
    // Left alone when the same step is rebuilt, as otherwise a card would become its own way back.
    if (step != m_step && m_content)
        m_back = m_step;
    m_shownSignature = signature;
    m_shownMaker = maker;
    m_step = step;

    DoorCards::Facts facts;
    facts.prefill = prefilledEmail();
    facts.maker = maker;
    // The key goes on the card just when the prefilled e-mail is the account it belongs to, so one
    // account's key is not shown beside another's address.
    if (m_storedKey && m_lastEmail && *m_lastEmail == facts.prefill)
        facts.storedKey = m_storedKey->text();
    if (m_pending) {
        facts.pendingEmail = m_pending->email;
        facts.pendingKey = m_pending->secretKey.text();
    }
    facts.serviceLive = m_serviceLive;
    facts.back = m_back;
    facts.pinMode = pinMode;
    facts.passwordDue = m_pinOn && m_pinDue;
    facts.pinChipGone = m_pinOn && m_pinChipGone;
    facts.touchAvailable = m_touch.available;
    facts.touchOn = m_touch.on;
    facts.touchDue = m_touch.due;
    facts.touchKeyGone = m_touch.keyGone;
    // A new card may ask for the fingerprint by itself once; a rebuild of the same step keeps the
    // earlier answer.
    if (changed)
        m_askedThisLock = false;
    layOut(DoorCards::forStep(step, facts), changed && animated);
    if (step != Step::unlock)
        return;
    // Read again whenever the unlock card comes anew; a change lays it out once more.
    if (changed || !m_touchRead) {
        // Set before the read begins. When refreshTouch shows the unlock card again, the step is
        // unchanged and this flag is already true, so no further read starts and the two do not
        // call each other for ever.
        m_touchRead = true;
        refreshTouch();
    }
    // The fingerprint form asks by itself once per card, also when the fingerprint's state came
    // in after the card (askedThisLock keeps it to once); the PIN form waits for a press.
    if (m_touch.on && !m_touch.due && !pinMode && !m_askedThisLock) {
        // Asked from the event loop, once this show and whoever called it have returned.
        QTimer::singleShot(0, this, [self = QPointer<WelcomeView>(this)] {
            if (self)
                self->touchIfLookedAt();
        });
    }
}

void WelcomeView::unlocked()
{
    QWidget* target = m_content ? m_content.data() : m_card;
    QNMotion::fade(target, 0.08, QNMotion::base);
    QNMotion::success(m_card, 64);
}

// ---- the shared busy and error display ----

void WelcomeView::run(const QString& title, const QString& busyText, Work work)
{
    // A new attempt: the last one's error no longer speaks for it.
    clearMessage();
    // Has to come before runWork. The task starts at once and may finish without waiting, and its
    // busy(false) would then be undone by a later busy(true), leaving the door locked.
    busy(true, busyText);
    runWork(title, std::move(work));
}

// Takes the work by value, so the function and what it captured live in this coroutine's frame
// until the work ends. Failures are gathered as text first and shown after the catch blocks, once
// the door is known to be still there.
QCoro::Task<void> WelcomeView::runWork(QString title, Work work)
{
    QPointer<WelcomeView> self(this);
    std::optional<QString> failure;
    try {
        co_await work();
    } catch (const VaultError& error) {
        // The error's own words stand unless the app is in Arabic, the server refused, and
        // DoorRules has a text for that status.
        failure = error.shown();
        if (VaultL::isArabic() && error.kind() == VaultError::Case::server)
            if (const auto own = DoorRules::arabicRefusal(error.status()))
                failure = own;
    } catch (const SecretKeyStore::NotSaved&) {
        failure = SecretKeyStore::NotSaved::shown();
    } catch (const VaultPinLock::Problem& problem) {
        failure = problem.description();
    } catch (const HardwareKeyError& error) {
        failure = PinUnlock::chipText(error);
    } catch (const std::exception& error) {
        // This handler stays last: placed earlier, it would catch any of the types above that
        // derive from std::exception and lose their own wording.
        failure = QString::fromLocal8Bit(error.what());
    }
    if (!self)
        co_return;
    // Gives the button its title back and leaves the message alone, so one the work itself put up,
    // as confirmWork does for an unsaved key, is still there.
    busy(false, title);
    if (failure) {
        showMessage(*failure);
        // The main button was off while the attempt ran and the focus left with it: retyping the
        // password goes into its box again, over what was typed.
        if (m_passwordField && m_passwordField->isVisible() && m_passwordField->isEnabled()) {
            m_passwordField->setFocus(Qt::OtherFocusReason);
            m_passwordField->selectAll();
        }
    }
}

// Marks the door busy or free and dresses the main button to match. The flag is set even when the
// card has no main button, since the slots rely on it to refuse a second attempt.
void WelcomeView::busy(bool on, const QString& text)
{
    m_busy = on;
    if (m_buttonOrb)
        delete m_buttonOrb.data();
    // Turning off restores the button that was busy, not a newer card's.
    if (on)
        m_busyButton = m_mainButton;
    // Work often replaces the card before it ends. The old button's pointer then turns null once
    // the button is deleted, and there is nothing to restore.
    QNButton* button = m_busyButton;
    if (!on)
        m_busyButton = nullptr;
    if (!button)
        return;
    button->setEnabled(!on);
    if (!text.isEmpty())
        button->setTitle(text);
    if (on) {
        auto* orb = new QNOrbLoader(16, QNOrbLoader::Mode::spin, button);
        orb->setOnAccent(true);
        orb->setToolTip(text.isEmpty() ? tr2("Working", "جارٍ العمل") : text);
        // The orb is 16 wide and sits 12 in from the leading edge: at x = 12 from left to right,
        // and at 200 - 12 - 16 = 172 on a button 200 wide from right to left.
        const int x = button->layoutDirection() == Qt::RightToLeft ? button->width() - 12 - 16 : 12;
        orb->setGeometry(x, (button->height() - 16) / 2, 16, 16);
        orb->show();
        m_buttonOrb = orb;
    }
}

void WelcomeView::showMessage(const QString& text)
{
    m_message->setText(text);
    m_message->setColor(QN::warnText());
    m_message->show();
    QNMotion::shake(m_card);
    // The message takes room in the column, so showing, changing or hiding it calls for placing
    // the frame again.
    placeFrame();
}

void WelcomeView::showWaiting(const QString& text)
{
    m_message->setText(text);
    m_message->setColor(QN::text2());
    m_message->show();
    placeFrame();
}

void WelcomeView::clearMessage()
{
    if (m_message->isHidden())
        return;
    m_message->hide();
    m_message->setText(QString());
    placeFrame();
}

QString WelcomeView::shownMessage() const
{
    // isHidden speaks of the label's own state and not its parents', so a message counts as shown
    // even while the door's window is not on screen.
    return m_message->isVisibleTo(const_cast<WelcomeView*>(this)) || !m_message->isHidden() ? m_message->text()
                                                                                            : QString();
}

// ---- moving between cards ----

void WelcomeView::goMake()
{
    if (!linksAllowed())
        return;
    // A registration still waiting for its code is given up here. confirm would then find nothing
    // to finish and lead back to this card.
    m_pending.reset();
    show(Step::make, true);
}

void WelcomeView::goSignIn()
{
    if (!linksAllowed())
        return;
    show(Step::signIn, true);
}

void WelcomeView::goBack()
{
    if (!linksAllowed() || !m_back)
        return;
    // show records the card being left as the new m_back, so going back twice returns to where the
    // person started.
    show(*m_back, true);
}

void WelcomeView::forgotPassword()
{
    if (!linksAllowed())
        return;
    askForgotten();
}

QCoro::Task<void> WelcomeView::askForgotten()
{
    // The sheet can stay open for a long time, and the door may be deleted before it is answered.
    QPointer<WelcomeView> self(this);
    const bool makeNew = co_await ForgotPasswordSheet::ask(this);
    if (!self || !makeNew)
        co_return;
    m_pending.reset();
    show(Step::make, true);
}

// ---- making a Rariv ----

void WelcomeView::make()
{
    // The field pointers turn null with the card that held them, so these checks also stop a press
    // that arrives when the card has no such fields.
    if (m_busy || m_step != Step::make || !m_emailField || !m_passwordField || !m_repeatField)
        return;
    const QString email = m_emailField->text();
    const QString password = m_passwordField->text();
    // The input is checked before any busy state or server call, so a refusal here leaves the card
    // as it was, with the typed text in place.
    if (const auto problem
        = DoorRules::makeProblem(email, password, m_repeatField->text(), m_understood->isChecked())) {
        showMessage(*problem);
        return;
    }
    run(tr2("Make my Rariv", "أنشئ خزنتي"), tr2("Making your keys…", "جارٍ إنشاء مفاتيحك…"),
        [this, email, password] { return makeWork(email, password); });
}

QCoro::Task<void> WelcomeView::makeWork(QString email, QString password)
{
    QPointer<WelcomeView> self(this);
    auto api = ServerAPI::make();
    VaultAccount::Pending pending = co_await VaultAccount::registerAccount(email, password, api, rounds());
    if (!self)
        co_return;
    // Stored before show, which reads the pending e-mail and key to build the code card.
    m_pending = std::move(pending);
    show(Step::code, true);
}

void WelcomeView::confirm()
{
    if (m_busy || m_step != Step::code)
        return;
    // Without a pending registration there is nothing a code could finish, so the person starts
    // over.
    if (!m_pending) {
        show(Step::make, true);
        return;
    }
    const QString code = VaultText::digits(m_codeField ? m_codeField->text() : QString());
    // The work gets a copy and m_pending stays: a wrong code can be tried again, and saveKit still
    // needs the e-mail and key afterwards.
    run(tr2("Confirm", "تأكيد"), tr2("Checking…", "جارٍ التحقق…"),
        [this, pending = *m_pending, code] { return confirmWork(pending, code); });
}

QCoro::Task<void> WelcomeView::confirmWork(VaultAccount::Pending pending, QString code)
{
    QPointer<WelcomeView> self(this);
    const Account account = co_await pending.finish(code);
    // An unsaved key is noted and not thrown on, since letting the error out would skip the kit
    // card. Other errors do go on to runWork.
    bool keySaved = true;
    try {
        co_await keyStore().save(pending.secretKey.bytes().view().toByteArray(), account->email());
    } catch (const SecretKeyStore::NotSaved&) {
        keySaved = false;
    }
    if (!self)
        co_return;
    // The code is spent and the account exists: whatever the keyring said, the kit comes next,
    // since the printed key is then the only copy.
    m_opened = account;
    // onOpen is not called yet. The account waits in m_opened until finishKit, so the person meets
    // the kit before the vault.
    show(Step::kit, true);
    if (!keySaved)
        showMessage(SecretKeyStore::NotSaved::shown());
}

// ---- signing in and unlocking ----

void WelcomeView::signIn()
{
    if (m_busy || m_step != Step::signIn || !m_emailField || !m_passwordField || !m_secretField)
        return;
    // A mistyped key is turned down here, before the door goes busy or the server is asked.
    const std::optional<SecretKey> key = SecretKey::fromText(m_secretField->text());
    if (!key) {
        showMessage(
            tr2("That Secret Key doesn't look right. It starts with QV1 and has 26 letters and numbers after it.",
                "لا يبدو هذا المفتاح السري صحيحًا. يبدأ بـ QV1 وبعده 26 حرفًا ورقمًا."));
        return;
    }
    run(tr2("Sign in", "تسجيل الدخول"), unlockingText(),
        [this, email = m_emailField->text(), password = m_passwordField->text(), typed = *key] {
            return signInWork(email, password, typed);
        });
}

QCoro::Task<void> WelcomeView::signInWork(QString email, QString password, SecretKey key)
{
    QPointer<WelcomeView> self(this);
    auto api = ServerAPI::make();
    const Account account = co_await VaultAccount::signIn(email, password, key, api);
    std::optional<QString> notSaved;
    try {
        // Saved under the e-mail the opened account reports, not the text typed in the field;
        // unlockWork later looks the key up by the session's e-mail.
        co_await keyStore().save(key.bytes().view().toByteArray(), account->email());
    } catch (const SecretKeyStore::NotSaved&) {
        // The account is open; the key only has to be typed again next time.
        notSaved = SecretKeyStore::NotSaved::shown();
    }
    if (!self)
        co_return;
    // Fetched before onOpen, which may take the door out of its window. The warning is shown on
    // the window because the door's card no longer has the person's attention.
    QWidget* over = window();
    if (onOpen)
        onOpen(account);
    if (notSaved)
        Toast::warn(*notSaved, over);
}

void WelcomeView::unlock()
{
    if (m_busy || m_step != Step::unlock || !m_passwordField)
        return;
    run(tr2("Unlock", "فتح"), unlockingText(),
        [this, password = m_passwordField->text()] { return unlockWork(password); });
}

// Looks the key up afresh instead of using m_storedKey, as it may have left the store since the
// card was built. With a key it signs in using the typed password; without one it moves to the
// sign-in card.
QCoro::Task<void> WelcomeView::unlockWork(QString password)
{
    QPointer<WelcomeView> self(this);
    // The unlocking account is the last one opened here, never what a field says.
    std::optional<QString> email = VaultSession::email();
    std::optional<SecretKey> key;
    if (email && !email->isEmpty()) {
        const std::optional<QByteArray> bytes = co_await keyStore().load(*email);
        if (bytes)
            key = SecretKey::fromBytes(*bytes);
    }
    if (!self)
        co_return;
    if (!key) {
        // Forgotten before show, so that the sign-in card is not built with a key the store no
        // longer has. No error is thrown, so the attempt ends without a message.
        m_storedKey.reset();
        show(Step::signIn, true);
        co_return;
    }
    auto api = ServerAPI::make();
    // The e-mail can be read without a test here: a key was looked up just when there was one.
    const Account account = co_await VaultAccount::signIn(*email, password, *key, api);
    // The password was typed: the quicker unlocks' two weeks start again.
    co_await FingerprintUnlock::shared().passwordTyped(*email, password);
    co_await PinUnlock::shared().passwordTyped(*email);
    if (!self)
        co_return;
    // The choice of the password over the PIN holds for one unlock; the next unlock card may show
    // the PIN form again.
    m_passwordThisTime = false;
    QPointer<QWidget> over = window();
    if (onOpen)
        onOpen(account);
    // Started and not awaited, so the unlock attempt ends without waiting for the person to answer
    // the offer.
    offerQuickUnlock(*email, password, over);
}

// ---- the Emergency Kit ----

void WelcomeView::saveKit()
{
    if (m_busy || !m_pending || !window())
        return;
    EmergencyKit::save(m_pending->email, m_pending->secretKey, window());
}

void WelcomeView::finishKit()
{
    if (!linksAllowed())
        return;
    // With no opened account there is nothing to hand over, so the person signs in instead.
    if (!m_opened) {
        show(Step::signIn, true);
        return;
    }
    // The pending registration holds the Secret Key. It is dropped once the kit is done with,
    // after which saveKit does nothing.
    m_pending.reset();
    // A copy of its own keeps the account alive through onOpen, even if the door and its m_opened
    // go away during the call.
    const Account account = m_opened;
    if (onOpen)
        onOpen(account);
}

// ---- the service check ----

QCoro::Task<void> WelcomeView::checkService()
{
    // This loop can outlive the door. The while condition looks at self again after each sleep,
    // before makerEmail is asked and another call is made.
    QPointer<WelcomeView> self(this);
    while (self) {
        const QString email = makerEmail()().value_or(probeAddress());
        auto api = ServerAPI::make();
        VaultAPI::Json body = VaultAPI::Json::object();
        body["email"] = email.toStdString();
        // Live unless proven otherwise: a 503 or 404 from the server means down, while a 500, a
        // lost network or any other exception leaves this true. The answer itself is not used,
        // just whether and how the call failed.
        bool live = true;
        try {
            co_await api->call(QString::fromLatin1("salt"), std::move(body));
        } catch (const VaultError& error) {
            // Only a service that says it is away counts as down; a network that cannot reach it is
            // reported by the actions themselves.
            live = !(error.kind() == VaultError::Case::server && (error.status() == 503 || error.status() == 404));
        } catch (const std::exception&) { }
        if (!self)
            co_return;
        // The card is touched just when the state flips. The state is part of show's signature, so
        // this unanimated show does rebuild it.
        if (live != m_serviceLive) {
            m_serviceLive = live;
            show(m_step, false);
        }
        // The first live answer ends the loop; repeated asking is for a service that is down.
        if (live)
            co_return;
        co_await QCoro::sleepFor(serviceRecheck());
    }
}

// ---- hooks of the demonstration run ----

void WelcomeView::demoFill(const QString& email, const QString& password)
{
    if (m_emailField)
        m_emailField->setText(email);
    if (m_passwordField)
        m_passwordField->setText(password);
    if (m_repeatField)
        m_repeatField->setText(password);
    // Sets the bar in quarters: a strength of 3 gives 0.75.
    m_strength->setFraction(DoorRules::strength(password) * 0.25);
    m_understood->setChecked(true);
}

void WelcomeView::demoFillCode(const QString& code)
{
    if (m_codeField)
        m_codeField->setText(code);
}

void WelcomeView::demoFillSecretKey(const QString& text)
{
    if (m_secretField)
        m_secretField->setText(text);
}

void WelcomeView::demoPress()
{
    if (m_mainButton)
        m_mainButton->click();
}

RARIV_LONE_SLOT(WelcomeView::makerEmail)
