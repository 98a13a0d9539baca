/*
 * Runs the allow for both connect sheets and builds the row and symbol they share. allow() takes
 * the account from the hooks, collects one reply link for each grant and opens the links only once
 * everything before them has succeeded. The hooks are one object for the whole process; allow()
 * copies it at its start, so replacing a hook does not affect an allow already running. Failures
 * end in the sheet's message line.
 */
#include "siblings/connect/ConnectParts.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/session/VaultSession.h"
#include "app/views/Sheet.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "core/account/VaultAccount.h"
#include "core/VaultError.h"
#include "platform/SeamSlots.h"
#include "text/VaultL.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/messages/QNToast.h"
#include "platform/crypto/CryptoError.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <exception>
#include <stdexcept>

namespace ConnectParts {

namespace {

const QString sealSymbol = QStringLiteral("checkmark.seal.fill");

QWidget* mainWindow()
{
    AppDelegate* delegate = AppDelegate::shared();
    return delegate ? delegate->mainWindow() : nullptr;
}

// Each lambda looks up the session or the main window when it is called, so the hooks can be built
// before either is ready.
Hooks liveHooks()
{
    Hooks made;
    made.account = [] { return VaultSession::shared().account(); };
    made.refresh = [] { return VaultSession::shared().refresh(); };
    made.openReply = [](const QUrl& reply) { QDesktopServices::openUrl(reply); };
    made.toast = [](const QString& text, const QString& symbol) { Toast::show(text, symbol, mainWindow()); };
    return made;
}

// The library's words for a key no grant can be sealed to mean nothing to the person.
void showFailure(Sheet& sheet, const std::exception_ptr& failure)
{
    // An exception_ptr cannot be inspected directly, so it is thrown again to let the handlers
    // sort it by type.
    try {
        std::rethrow_exception(failure);
    } catch (const Crypto::CryptoError&) {
        sheet.fail(std::runtime_error(
            VaultL::t(QStringLiteral("The app's request can't be answered safely, so nothing was sent to it. Ask it "
                                     "to connect again."),
                QStringLiteral("لا يمكن الرد على طلب التطبيق بأمان، لذا لم يُرسل إليه شيء. اطلب منه الاتصال من جديد."))
                .toStdString()));
    } catch (const std::exception& error) {
        sheet.fail(error);
    }
}

QString nowSaves(const QList<VaultConnectRequest>& requests)
{
    // A single app is named, several are only counted: three requests give "3 apps can now save to
    // your Rariv."
    if (requests.size() == 1) {
        const QString name = appName(requests.first().app);
        return VaultL::t(name + QStringLiteral(" can now save to your Rariv."),
            QStringLiteral("يمكن لـ ") + name + QStringLiteral(" الآن الحفظ في Rariv."));
    }
    const int count = int(requests.size());
    return VaultL::t(QString::number(count) + QStringLiteral(" apps can now save to your Rariv."),
        VaultL::count(count, QStringLiteral("app"), QStringLiteral("apps"),
            {QStringLiteral("تطبيق واحد"), QStringLiteral("تطبيقان"), QStringLiteral("تطبيقات"),
                QStringLiteral("تطبيقًا")})
            + QStringLiteral(" يمكنها الآن الحفظ في Rariv."));
}

} // namespace

Hooks& hooks()
{
    // Built at the first call and returned by reference, so a hook set through it holds for later
    // calls too.
    static Hooks current = liveHooks();
    return current;
}

QString appName(const QString& app)
{
    return AppConfig::appName(app);
}

QWidget* statusSymbol(bool ok)
{
    return UI::symbol(ok ? sealSymbol : QStringLiteral("exclamationmark.triangle.fill"), 15, ok ? QN::ok() : QN::warn());
}

const QNColor& detailColor(bool ok)
{
    return ok ? QN::text2() : QN::warnText();
}

QWidget* row(const QList<QWidget*>& before, QWidget* middle, const QList<QWidget*>& after, qreal spacing,
    Qt::Alignment align, int width)
{
    auto* made = new QWidget;
    auto* layout = new QHBoxLayout(made);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(spacing));
    for (QWidget* view : before)
        layout->addWidget(view, 0, align);
    // Without an alignment of its own, so that its wrapping texts get the height their width needs.
    layout->addWidget(middle, 1);
    // findChildren looks below `middle` but not at `middle` itself, so a label passed directly as
    // the middle view needs the separate cast that follows. AlignLeading follows the layout
    // direction, which puts the texts on the right in Arabic.
    for (QLabel* label : middle->findChildren<QLabel*>())
        label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    if (auto* label = qobject_cast<QLabel*>(middle))
        label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    for (QWidget* view : after)
        layout->addWidget(view, 0, align);
    // The sheet's column keeps the row's own height, so the row asks for what its wrapped texts need.
    made->setFixedWidth(width);
    // Asked last, when all views are in the layout, and for the same width the row was just fixed
    // to; another width would break the lines elsewhere and give a wrong height.
    made->setMinimumHeight(layout->heightForWidth(width));
    return made;
}

// The sheet and the button may be destroyed during any wait. QPointer turns null when that
// happens, so both are tested again before each use.
QCoro::Task<void> allow(QPointer<Sheet> sheet, QPointer<QNButton> button, QList<VaultConnectRequest> requests)
{
    const Hooks used = hooks();
    const std::shared_ptr<VaultAccount> account = used.account ? used.account() : nullptr;
    if (!account) {
        if (sheet)
            sheet->fail(VaultError::locked());
        co_return;
    }
    // A sheet that was never on screen (built for a picture) has nothing to be closed by.
    const bool wasOpen = sheet && Sheet::openSheets().contains(sheet.data());
    if (button)
        button->setEnabled(false);
    QList<QUrl> replies;
    std::exception_ptr failure;
    try {
        // The first failure ends the loop. If the second of three grants fails, the third is never
        // requested, and the first one's reply link is dropped unopened.
        for (const VaultConnectRequest& request : requests) {
            const QUrl reply = co_await account->grant(request);
            replies.append(reply);
        }
        if (used.refresh)
            co_await used.refresh();
    } catch (...) {
        // Kept for later instead of being handled here, so that the button is enabled again on
        // success and failure alike before the outcome is sorted out.
        failure = std::current_exception();
    }
    if (button)
        button->setEnabled(true);
    if (failure) {
        if (sheet)
            showFailure(*sheet, failure);
        co_return;
    }
    // Two cases end here: the sheet was destroyed, or it still exists but has left the list of
    // open sheets. A sheet that was not open at the start passes, since wasOpen is false for it.
    if (!sheet || (wasOpen && !Sheet::openSheets().contains(sheet.data())))
        co_return;
    sheet->dismiss();
    for (const QUrl& reply : replies) {
        if (used.openReply)
            used.openReply(reply);
    }
    if (used.toast)
        used.toast(nowSaves(requests), sealSymbol);
}

} // namespace ConnectParts

RARIV_INSTALLED(ConnectParts::hooks())
