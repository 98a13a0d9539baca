// The Security page: the phone app, the devices, the Emergency Kit and emergency access, website
// icons and Travel Mode, Start fresh, PIN unlock and fingerprint unlock, in that order.
//
// The fingerprint card shows only where polkit lists Rariv's action, the PIN card only where a TPM
// 2.0 answers; where either is missing, a line in its place says why.
#include "app/launch/AppConfig.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "app/unlock/PinUnlock.h"
#include "app/views/Card.h"
#include "app/views/IconTile.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"
#include "design/controls/QNSettingRow.h"
#include "settings/SettingsWindow.h"
#include "sharing/PasswordRelease.h"
#include "sharing/PhoneLinkSheet.h"

#include <QHBoxLayout>
#include <QPointer>

namespace {

using VaultL::lt;

// Loads the key bytes kept for this e-mail and hands the key to the saveKit slot. It ends without
// a message when there is no key store, no stored bytes, no slot, or bytes that
// SecretKey::fromBytes() turns down. Both parameters are taken by value because the caller returns
// at the first suspension, and a reference to its e-mail would then dangle.
QCoro::Task<void> saveKitTask(QPointer<SettingsWindow> sheet, QString email)
{
    SecretKeyStore* keys = SettingsWindow::services().keys;
    if (!keys)
        co_return;
    const std::optional<QByteArray> bytes = co_await keys->load(email);
    // The window can be closed while the key store is answering, so the QPointer is tested again
    // here before anything is opened for it.
    if (!sheet || !bytes || !SettingsWindow::seams().saveKit)
        co_return;
    if (const std::optional<SecretKey> key = SecretKey::fromBytes(*bytes))
        SettingsWindow::seams().saveKit(email, *key, sheet);
}

} // namespace

// Adds the blocks from top to bottom. buildPage() has already pointed add() at this page, so the
// order of the calls is the order on screen. The slots are tested only now, while the page is
// built, so a slot filled later shows up in the next window rather than in this one.
void SettingsWindow::buildSecurity()
{
    phoneCard();
    devicesSection();

    QList<QWidget*> kit;
    QNButton* save = UI::button(lt("Save Emergency Kit again", "احفظ مجموعة الطوارئ مجدداً"), false,
        QNButton::Size::regular, [this] { saveKitAgain(); });
    save->setObjectName(QStringLiteral("saveKitAgain"));
    save->setToolTip(
        lt("Save the page that gets you back in on a new computer", "احفظ الصفحة التي تعيدك إلى خزنتك على حاسوب جديد"));
    // The button is made before the slot is tested. With an empty slot it never enters a layout,
    // so it has to be deleted by hand.
    if (seams().saveKit)
        kit.append(save);
    else
        delete save;
    if (seams().emergency) {
        QNButton* emergency = UI::button(
            lt("Emergency access…", "الوصول في الطوارئ…"), false, QNButton::Size::regular, [this] { showEmergency(); });
        emergency->setObjectName(QStringLiteral("emergencyAccess"));
        emergency->setToolTip(
            lt("Choose who can ask for your Rariv in an emergency", "اختر من يمكنه طلب خزنتك في حالة طوارئ"));
        kit.append(emergency);
    }
    // With neither button there is no row at all, which would otherwise leave an empty gap. The 14
    // is the space after the row: add() turns it into a spacer of 14 - 12 = 2 on top of the page's
    // gap.
    if (!kit.isEmpty())
        add(UI::leadingRow(kit, 10), 14);

    travelSection();

    auto* fresh = new QNButton(lt("Start fresh…", "ابدأ من جديد…"), QNButton::Kind::danger, QNButton::Size::regular);
    fresh->setObjectName(QStringLiteral("startFresh"));
    fresh->setToolTip(lt("Move everything in your Rariv to its Trash, to start again. 30 days to put any of it back.",
        "انقل كل ما في خزنتك إلى سلة مهملاتها لتبدأ من جديد. لديك 30 يوماً لاستعادة أي شيء."));
    connect(fresh, &QAbstractButton::clicked, this, [this] { startFresh(); });
    add(UI::leadingRow({fresh}, 10), 14);

    // unlockCards() returns early when no PIN can be offered. The fingerprint card doesn't depend
    // on that, so it is tried on its own for the signed-in e-mail.
    unlockCards();
    if (const std::optional<QString> email = VaultSession::email())
        touchCard(*email);
}

// Builds the card by hand instead of through settingCard(), because two buttons sit under the text
// and there is no control at the trailing edge.
void SettingsWindow::phoneCard()
{
    auto* add = new QNButton(lt("Add your phone…", "أضف هاتفك…"), QNButton::Kind::primary, QNButton::Size::regular,
        QStringLiteral("qrcode"));
    add->setObjectName(QStringLiteral("addPhone"));
    add->setToolTip(
        lt("Show a code for Quenor Rariv on your phone to scan. Your phone gets your Rariv over your Wi-Fi, "
           "with nothing to type.",
            "اعرض رمزاً يمسحه Quenor Rariv على هاتفك. يحصل هاتفك على خزنتك عبر شبكتك، دون أن تكتب شيئاً."));
    connect(add, &QAbstractButton::clicked, this, [this] { addPhone(); });
    auto* reveal = new QNButton(lt("Show my Rariv password…", "أظهر كلمة مرور الخزنة…"), QNButton::Kind::secondary,
        QNButton::Size::regular, QStringLiteral("eye"));
    reveal->setObjectName(QStringLiteral("showPassword"));
    reveal->setToolTip(lt("After your fingerprint or your PIN, see the password that opens your Rariv. Quenor "
                          "doesn't keep it.",
        "بعد بصمتك أو رقمك السري، اطّلع على كلمة المرور التي تفتح خزنتك. لا يحتفظ بها Quenor."));
    connect(reveal, &QAbstractButton::clicked, this, [this] { showPassword(); });

    // Chosen once, while the page is built: an already linked phone gets the text about adding it
    // again, otherwise the text explains what the phone app is for.
    const QString status = PhoneLinkSheet::linked()
        ? lt("Added from this computer. Add it again if you reset it or get a new one.",
            "أُضيف من هذا الحاسوب. أضفه مجدداً إن أعدت ضبطه أو اقتنيت جديداً.")
        : lt("Get Quenor Rariv on your phone: scan a code, nothing to type. Then fill passwords in its browser and "
             "apps.",
            "احصل على Quenor Rariv على هاتفك: امسح رمزاً دون كتابة. ثم املأ كلمات المرور في متصفحه وتطبيقاته.");
    WrapLabel* line = UI::label(status, QNType::Role::footnote, QFont::Normal, QN::text2(), 3);
    line->setObjectName(QStringLiteral("phoneStatus"));
    QWidget* texts = UI::stack(
        {UI::label(lt("Your phone", "هاتفك"), QNType::Role::body, QFont::DemiBold), line, UI::leadingRow({add, reveal}, 10)}, 8);

    auto* card = new Card(QN::fill(), QNRadius::card);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(QNSpace::m));
    layout->addWidget(new IconTile(QStringLiteral("iphone"), 34), 0, Qt::AlignTop);
    layout->addWidget(texts, 1, Qt::AlignTop);
    UI::pin(row, card, QNSpace::l);
    // The local button named add hides the method of the same name, so the call needs this->.
    this->add(card, QNSpace::l, true);
}

// Puts a small grey line where an unlock card would have been. The name becomes the object name,
// by which the line can be found.
void SettingsWindow::missingUnlock(const QString& why, const QString& name)
{
    WrapLabel* line = UI::label(why, QNType::Role::caption, QFont::Normal, QN::text3(), 2);
    line->setObjectName(name);
    add(line, QNSpace::m, true);
}

// Adds the PIN card, or the line that explains its absence. Without a signed-in e-mail or a PIN
// service it adds nothing; where the PIN is unavailable, the demo gets no line either. In each of
// these cases m_pin is not set here and pinStateTask() is not started.
void SettingsWindow::unlockCards()
{
    const Services& live = services();
    const std::optional<QString> email = VaultSession::email();
    if (!email || !live.pin)
        return;
    if (!live.pin->isAvailable()) {
        // Said where the switch would be, so nobody looks for it in vain.
        if (!AppConfig::isDemo())
            missingUnlock(lt("A PIN isn't offered: this computer has no TPM 2.0 security chip that Rariv may open.",
                              "الرقم السري غير متاح: لا توجد في هذا الحاسوب شريحة أمان TPM 2.0 يُسمح لـ Rariv بفتحها."),
                QStringLiteral("pinMissing"));
        return;
    }
    // The switch starts off and is corrected by pinStateTask() once the stored state is known.
    m_pin = new QNSwitch(false);
    m_pin->setObjectName(QStringLiteral("pinSwitch"));
    m_pin->setToolTip(
        lt("Open Rariv on this computer with a 6-digit PIN", "افتح الخزنة على هذا الحاسوب برقم سري من 6 أرقام"));
    m_pin->setAccessibleName(lt("Unlock with a PIN", "افتح القفل برقم سري"));
    // Listens to clicked, not toggled: setChecked() in pinStateTask() emits toggled but not
    // clicked, so showing the stored state doesn't count as the person changing it.
    connect(m_pin, &QAbstractButton::clicked, this, [this] { pinChanged(m_pin); });
    add(settingCard(QStringLiteral("circle.grid.3x3"), lt("Unlock with a PIN", "افتح القفل برقم سري"),
            lt("6 digits, for this computer only, through its security chip. Five wrong tries and Rariv asks for your "
               "password.",
                "6 أرقام، لهذا الحاسوب فقط، عبر شريحة الأمان فيه. بعد خمس محاولات خاطئة تطلب الخزنة كلمة المرور."),
            m_pin),
        QNSpace::m, true);
    // Whether the PIN is on lives in the secret store, which answers later; the switch follows.
    pinStateTask(*email);
}

// Sets the switch to the stored state. unlockCards() has already made sure that the PIN service
// exists, so it isn't tested again. The e-mail is a copy because the caller's optional is gone by
// the time the store answers.
QCoro::Task<void> SettingsWindow::pinStateTask(QString email)
{
    QPointer<SettingsWindow> self(this);
    PinUnlock* pin = services().pin;
    const bool on = co_await pin->isOn(email);
    // After the wait this window may be deleted, so members are reached only through the QPointer,
    // not through a bare this.
    if (self && self->m_pin)
        self->m_pin->setChecked(on);
}

void SettingsWindow::addPhone()
{
    PhoneLinkSheet::openOver(this);
}

void SettingsWindow::showPassword()
{
    PasswordRelease::show(this);
}

// Does nothing when no account is signed in. The task is not awaited; a QCoro task starts at once
// and runs on after its handle is dropped.
void SettingsWindow::saveKitAgain()
{
    if (const std::optional<QString> email = VaultSession::email())
        saveKitTask(QPointer<SettingsWindow>(this), *email);
}

// Opens emergency access in place of the settings. The owner is fetched before dismiss(), because
// it is found through this window's parent or m_owner, and neither should be relied on once the
// window is closing.
void SettingsWindow::showEmergency()
{
    QWidget* over = owner();
    dismiss();
    // From here on only the local pointer and the static slots are used, no members. Without an
    // owner the settings just close.
    if (over && seams().emergency)
        seams().emergency(over);
}
