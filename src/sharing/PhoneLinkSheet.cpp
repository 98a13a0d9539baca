/*
 * Gathers the account's details, shows the code that lets a phone fetch them and follows the
 * transfer to its end. openOver() collects the e-mail, the Secret Key and perhaps the password,
 * then moves them into a new sheet, whose constructor gives them to its own server and starts it.
 * The server reports back through a callback to showState(), which changes the picture, the status
 * line and, on success, the button and the stored flag. dismiss() stops the server before the
 * sheet closes, and install() connects the whole path to the application's menu action.
 */
#include "sharing/PhoneLinkSheet.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "core/crypto/SecretKey.h"
#include "text/VaultL.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/display/QNImageView.h"
#include "design/tokens/QNType.h"
#include "design/display/QNWrapLabel.h"
#include "sharing/PasswordRelease.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSettings>
#include <qrencode.h>

namespace {

constexpr char linkedKey[] = "phone.linked";
constexpr int modulePixels = 10;
constexpr int quietModules = 2;
constexpr int pictureSide = 260;
constexpr qreal pictureRadius = 14;

void setFaded(QWidget* view, bool faded)
{
    // The widget owns its effect: setting null or another one deletes the effect that was there.
    if (!faded) {
        view->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(0.25);
    view->setGraphicsEffect(effect);
}

// The picture's own shape: the QR image fitted into the square with its corners rounded off. The
// quiet zone around the code keeps the rounding clear of its modules.
QPixmap roundedSquare(const QImage& image)
{
    // qr() gives a null image when it cannot encode the text; the picture then stays empty.
    if (image.isNull())
        return {};
    // Fast scaling takes the nearest pixel, so the edges of the modules stay hard black and white
    // instead of blending into grey.
    const QImage scaled = image.scaled(pictureSide, pictureSide, Qt::KeepAspectRatio, Qt::FastTransformation);
    QPixmap out(scaled.size());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(out.rect()), pictureRadius, pictureRadius);
    painter.setClipPath(path);
    painter.drawImage(0, 0, scaled);
    return out;
}

} // namespace

PhoneLinkSheet::PhoneLinkSheet(VaultPhoneLink::Handoff handoff, Clock clock, PhoneLinkServer::Limits limits)
    : Sheet(560, VaultL::t(QStringLiteral("Add your phone"), QStringLiteral("أضف هاتفك")),
        VaultL::t(QStringLiteral("On your phone, open Quenor Rariv and tap Scan the code on your computer. Keep both "
                                 "on the same Wi-Fi. Nothing to type."),
            QStringLiteral("على هاتفك، افتح Quenor Rariv واضغط «امسح الرمز على حاسوبك». أبقِ الجهازين على شبكة "
                           "Wi-Fi نفسها. لا شيء لتكتبه.")))
{
    // X11 has no way to keep a window out of screen capture; the README says so.
    m_picture = new QNImageView;
    m_picture->setFixedSize(pictureSide, pictureSide);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    rowLayout->addStretch();
    rowLayout->addWidget(m_picture);
    rowLayout->addStretch();
    add(row, QNSpace::m, true);

    m_status = new QNWrapLabel({}, QNType::font(QNType::Role::callout, QFont::DemiBold), QN::text2());
    add(m_status, QNSpace::xs, true);
    add(new QNWrapLabel(
            VaultL::t(QStringLiteral("The code works once, for two minutes, and holds nothing that opens your Rariv. "
                                     "Your phone asks this computer for the rest over your Wi-Fi, sealed so only it "
                                     "can read it."),
                QStringLiteral("يعمل الرمز مرة واحدة، لدقيقتين، ولا يحمل شيئًا يفتح Rariv. يطلب هاتفك الباقي من هذا "
                               "الحاسوب عبر شبكة Wi-Fi، مختومًا بحيث لا يقرؤه غيره.")),
            QNType::font(QNType::Role::footnote), QN::text3()),
        std::nullopt, true);

    m_closeButton = new QNButton(VaultL::t(QStringLiteral("Close"), QStringLiteral("إغلاق")));
    connect(m_closeButton, &QAbstractButton::clicked, this, &PhoneLinkSheet::dismiss);
    addButtons({m_closeButton});
    markCancel(m_closeButton);

    m_status->setText(VaultL::t(QStringLiteral("Getting the code ready…"), QStringLiteral("جارٍ تجهيز الرمز…")));
    m_status->setColor(QN::text2());

    // The callback holds a guarded pointer, so a state reported after the sheet is gone is
    // ignored.
    QPointer<PhoneLinkSheet> self(this);
    m_server = std::make_unique<PhoneLinkServer>(
        std::move(handoff),
        [self](const PhoneLinkServer::State& state) {
            if (self)
                self->showState(state);
        },
        std::move(clock), limits);
    // Last on purpose: without a network, start() reports Failed before it returns, and
    // showState() then uses the picture, the status line and the button made above.
    m_server->start();
}

PhoneLinkSheet::~PhoneLinkSheet() = default;

void PhoneLinkSheet::showState(const PhoneLinkServer::State& state)
{
    if (const auto* ready = std::get_if<PhoneLinkServer::Ready>(&state)) {
        m_codeText = ready->code.text();
        m_picture->setPicture(roundedSquare(qr(m_codeText)),
            VaultL::t(QStringLiteral("QR code for your phone"), QStringLiteral("رمز QR لهاتفك")));
        m_status->setText(VaultL::t(QStringLiteral("Waiting for your phone…"), QStringLiteral("بانتظار هاتفك…")));
        m_status->setColor(QN::text2());
    } else if (const auto* failed = std::get_if<PhoneLinkServer::Failed>(&state)) {
        // The code can no longer be used, so it is dimmed but stays in place. When the failure
        // came before Ready there is no picture to dim.
        setFaded(m_picture, true);
        m_status->setText(failed->text);
        m_status->setColor(QN::warnText());
    } else {
        // The remaining state is Sent, which the server reports after writing a successful answer,
        // so this is where the lasting flag is set.
        setLinked(true);
        setFaded(m_picture, true);
        m_status->setText(VaultL::t(
            QStringLiteral("Your phone has your Rariv. Open it there with Face ID or a PIN."),
            QStringLiteral("أصبح Rariv على هاتفك. افتحه هناك ببصمة الوجه أو بالرقم السري.")));
        m_status->setColor(QN::cyanText());
        m_closeButton->setText(VaultL::t(QStringLiteral("Done"), QStringLiteral("تم")));
    }
    // The texts differ in length and may wrap to another number of lines, so the sheet is fitted
    // again after every state.
    fit();
}

void PhoneLinkSheet::dismiss()
{
    // stop() reports nothing, so showState() does not run on a sheet that is closing. On a second
    // call the server is already gone and this step is skipped.
    if (m_server)
        m_server->stop();
    m_server.reset();
    Sheet::dismiss();
}

bool PhoneLinkSheet::linked()
{
    return AppConfig::defaults().value(QLatin1String(linkedKey), false).toBool();
}

void PhoneLinkSheet::setLinked(bool linked)
{
    AppConfig::defaults().setValue(QLatin1String(linkedKey), linked);
}

QImage PhoneLinkSheet::qr(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library pick the smallest code that holds the bytes. It returns null on
    // failure, for instance when the text is too long for any QR code.
    QRcode* code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
        QR_ECLEVEL_M);
    if (!code)
        return {};
    // The quiet zone counts on both sides: a code 21 modules wide becomes 21 + 2 * 2 = 25 modules,
    // an image of 250 by 250 pixels, with its first module starting at pixel 20.
    const int modules = code->width + 2 * quietModules;
    QImage image(modules * modulePixels, modules * modulePixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of each byte says whether the module is dark; the library keeps other
            // details in the higher bits, so the whole byte must not be tested.
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + quietModules) * modulePixels, (y + quietModules) * modulePixels, modulePixels,
                    modulePixels, Qt::black);
        }
    }
    painter.end();
    // The code was allocated by the library and has to go back to it.
    QRcode_free(code);
    return image;
}

QCoro::Task<void> PhoneLinkSheet::openOver(QWidget* over)
{
    // The window can be closed while this coroutine waits, so it is held by a guarded pointer and
    // tested again after each wait.
    QPointer<QWidget> window = over;
    if (!window)
        co_return;
    const std::optional<QString> email = VaultSession::email();
    // The conditions that need nothing from the person come first: the PIN or fingerprint is asked
    // for once the vault is known to be open and its key has been read.
    if (!email || !VaultSession::shared().isUnlocked())
        co_return;
    const std::optional<QByteArray> stored = co_await SecretKeyStore::shared().load(*email);
    // Stored bytes that do not form a Secret Key count the same as none stored.
    const std::optional<SecretKey> key = stored ? SecretKey::fromBytes(*stored) : std::nullopt;
    if (!key || !window)
        co_return;
    auto releasing = PasswordRelease::release(*email, window.data());
    std::optional<QString> password = co_await std::move(releasing);
    if (!password || !window)
        co_return;
    VaultPhoneLink::Handoff handoff {*email, key->text(), std::nullopt};
    // An empty result means no unlock method is on, not a cancelled check: the phone then gets the
    // e-mail and the Secret Key, and the password stays unset.
    if (!password->isEmpty())
        handoff.password = *password;
    std::fill(password->begin(), password->end(), QChar(u'\0'));
    auto* sheet = new PhoneLinkSheet(std::move(handoff));
    sheet->present(window.data());
}

void PhoneLinkSheet::install()
{
    AppShell::features().addPhone = [] {
        AppDelegate* delegate = AppDelegate::shared();
        if (!delegate)
            return;
        // The window is passed as a parameter because parameters are copied into the coroutine's
        // frame. A capture would live in this temporary lambda and be gone after the first
        // suspension.
        [](QWidget* over) -> QCoro::Task<void> {
            try {
                co_await openOver(over);
            } catch (const std::exception&) {
                // Nothing of the link to show: the sheet never opened.
            }
        }(delegate->mainWindow());
    };
}
