/*
 * Asks the person, in English or Arabic, whether to sign in to a drive an app wanted to read, and
 * starts the sign-in only on a yes. offer() takes its window and sign-in step from a Hooks value,
 * by default a copy of the shared one, builds the panel with make() and waits for the answer. No
 * outcome is returned to the caller.
 */
#include "bridge/route/DriveOffer.h"

#include "bridge/BridgeWindow.h"
#include "platform/SeamSlots.h"
#include "text/Isolate.h"
#include "text/VaultL.h"
#include "design/messages/QNAlert.h"

namespace DriveOffer {

namespace {

QString outside(const QString& text)
{
    // Both languages' texts are built on every call, so the language is checked here too: English
    // gets the name unchanged.
    return VaultL::isArabic() ? VaultL::isolated(text) : text;
}

} // namespace

Hooks& hooks()
{
    // Built on the first call and handed out by reference, so a hook assigned later reaches the
    // offers started after it.
    static Hooks hooks = [] {
        Hooks made;
        made.window = BridgeWindow::front;
        return made;
    }();
    return hooks;
}

QNAlertDialog* make(DriveProvider provider, const QString& app, QWidget* parent)
{
    const QString p = DriveProviders::name(provider);
    return QNAlert::make(VaultL::t(QStringLiteral("Sign in to ") + p + QStringLiteral(" for ") + app + QLatin1Char('?'),
                             QStringLiteral("تسجيل الدخول إلى ") + outside(p) + QStringLiteral(" لـ ") + outside(app)
                                 + QStringLiteral("؟")),
        VaultL::t(app + QStringLiteral(" wants to read your ") + p
                + QStringLiteral(", and Rariv isn't signed in to it yet. Sign in once and Rariv keeps it on this "
                                 "computer, read-only. Each app still asks you first. You can also do this later in "
                                 "Settings, Apps and tools."),
            QStringLiteral("يريد ") + outside(app) + QStringLiteral(" قراءة ") + outside(p)
                + QStringLiteral(" الخاص بك، والخزنة لم تسجّل الدخول إليه بعد. سجّل الدخول مرة واحدة وتحتفظ به الخزنة "
                                 "على هذا الحاسوب، للقراءة فقط. ويبقى كل تطبيق يسألك أولاً. يمكنك أيضاً فعل ذلك لاحقاً "
                                 "من الإعدادات، التطبيقات والأدوات.")),
        VaultL::t(QStringLiteral("Sign in to ") + p + QStringLiteral("…"),
            QStringLiteral("سجّل الدخول إلى ") + outside(p) + QStringLiteral("…")),
        VaultL::t(QStringLiteral("Not now"), QStringLiteral("ليس الآن")), false, QNTone::info, parent);
}

// The parameters are taken by value because the task outlives the call while the panel waits.
QCoro::Task<void> offer(DriveProvider provider, QString app, Hooks with)
{
    if (!with.signInAndSay)
        co_return;
    QWidget* window = with.window ? with.window() : nullptr;
    const int response = co_await QNAlert::answerOf(make(provider, app, window), window);
    // Closing the panel any other way counts as "Not now".
    if (response != QNAlertDialog::firstButton)
        co_return;
    // The window may have gone while the panel waited.
    QWidget* over = with.window ? with.window() : nullptr;
    with.signInAndSay(provider, over);
}

} // namespace DriveOffer

RARIV_INSTALLED(DriveOffer::hooks())
