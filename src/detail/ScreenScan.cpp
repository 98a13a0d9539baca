/*
 * Reads two-step setup links from QR codes on the screen and adds one to a login. run drives it
 * all: it scans, lets choose pick a link with the help of siteHint, saves the record that
 * withSetup returns, refreshes the session and copies the current code. Each failure shows a
 * warning and ends the run, so a later step can rely on the earlier ones having worked.
 */
#include "detail/ScreenScan.h"

#include "app/session/SafeClipboard.h"
#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "core/sites/VaultDomains.h"
#include "text/VaultL.h"
#include "core/logins/VaultOTP.h"
#include "core/sites/VaultSites.h"
#include "text/VaultTime.h"
#include "design/messages/QNToast.h"
#include "detail/DetailView.h"
#include "platform_gui/screen/ScreenQR.h"

#include <QApplication>
#include <QWidget>

namespace ScreenScan {

namespace {

// Our own windows' frames in screen pixels, so a code we show ourselves is never read back.
QList<QRect> ownWindows()
{
    QList<QRect> frames;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) {
            // Qt gives frames in logical pixels, so they are scaled: with a ratio of 2, a 400 by
            // 300 window at (100, 50) becomes 800 by 600 at (200, 100).
            const qreal ratio = window->devicePixelRatioF();
            const QRect frame = window->frameGeometry();
            frames.append(QRect((frame.topLeft() * ratio), (frame.size() * ratio)));
        }
    return frames;
}

} // namespace

QString siteHint(const VaultRecord& record)
{
    const std::optional<QString> website = record.value("Website");
    if (!website)
        return {};
    const std::optional<QString> host = VaultSites::host(*website);
    if (!host)
        return {};
    const std::optional<QString> registrable = VaultDomains::registrable(*host);
    if (!registrable)
        return {};
    // From a registrable domain of "example.co.uk" the hint is "example". Each missing step above
    // gives an empty hint, which choose takes as no preference.
    const QStringList parts = registrable->split(u'.', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.first().toLower();
}

std::optional<QString> choose(const QStringList& links, const QString& hint)
{
    // A full pass for the hint comes first, so a matching link wins over an earlier one for
    // another site. The hint must already be lower case, since only the link is lowered here. If
    // nothing matches, the second pass ignores the hint, as a link need not mention the site's
    // domain.
    if (!hint.isEmpty())
        for (const QString& link : links)
            if (link.toLower().contains(hint) && VaultOTP::parse(link))
                return link;
    for (const QString& link : links)
        if (VaultOTP::parse(link))
            return link;
    return std::nullopt;
}

VaultRecord withSetup(VaultRecord record, const QString& link)
{
    for (VaultRecord::Field& field : record.fields)
        if (field.label == VaultOTP::oneTimeCode) {
            // Replaces the value in place, so the field keeps its position, and marks it secret
            // even if it wasn't before.
            field.value = link;
            field.secret = true;
            return record;
        }
    record.fields.append(VaultRecord::Field(VaultOTP::oneTimeCode, link, true));
    return record;
}

QCoro::Task<void> run(VaultEntry entry, QPointer<DetailView> pane)
{
    if (!pane)
        co_return;
    // Taken before the first wait: the pane may close during the scan and isn't used again. The
    // window is guarded because the toasts come later.
    VaultSession& session = pane->session();
    const QPointer<QWidget> window = pane->window();
    QStringList links;
    try {
        links = co_await ScreenQR::otpLinks(ownWindows());
    } catch (const ScreenQR::Failure& failure) {
        if (failure.problem == ScreenQR::Problem::notAllowed) {
            Toast::warn(VaultL::t(QStringLiteral("This desktop doesn't let Quenor Rariv read the screen. Show the "
                                                 "code in an X11 session, or type the setup key by hand."),
                            QStringLiteral("لا يسمح سطح المكتب هذا لـ Quenor Rariv بقراءة الشاشة. اعرض الرمز في جلسة "
                                           "X11، أو اكتب مفتاح الإعداد بيدك.")),
                window);
            ScreenQR::openSettings();
            co_return;
        }
        // Any other problem with the scan is reported as no code found.
        Toast::warn(VaultL::t(QStringLiteral("No two-step QR code on screen. Show the site's QR code, then try again."),
                        QStringLiteral("لا يوجد رمز QR للتحقق بخطوتين على الشاشة. اعرض رمز QR الخاص بالموقع، ثم حاول مرة أخرى.")),
            window);
        co_return;
    }
    const std::optional<QString> link = choose(links, siteHint(entry.record));
    if (!link) {
        Toast::warn(VaultL::t(QStringLiteral("That QR code isn't a two-step setup code."),
                        QStringLiteral("رمز QR هذا ليس رمز إعداد للتحقق بخطوتين.")),
            window);
        co_return;
    }
    // Copying waits until both the save and the refresh have succeeded, so the person isn't told
    // to finish on the site after either has failed.
    try {
        const VaultSpace space = co_await session.space(entry.space);
        co_await space.save(withSetup(entry.record, *link), entry);
        co_await session.refresh();
    } catch (const std::exception& error) {
        Toast::warn(UI::failure(error), window);
        co_return;
    }
    if (const std::optional<VaultOTP> otp = VaultOTP::parse(*link))
        SafeClipboard::shared().copy(otp->code(VaultTime::now()),
            VaultL::t(QStringLiteral("The first code"), QStringLiteral("الرمز الأول")), window);
    Toast::show(VaultL::t(QStringLiteral("Codes are set up. The first one is copied: type it on the site to finish."),
                    QStringLiteral("الرموز جاهزة. نُسخ الأول: اكتبه في الموقع لتُكمل.")),
        QStringLiteral("number.square.fill"), window);
}

} // namespace ScreenScan
