// "Start fresh…": asks for the words, then moves the person's own items to the vault's Trash one
// by one, never deleting anything. The undo bar of the main view puts them all back.
#include "app/main/MainViewHost.h"
#include "app/session/VaultSession.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "settings/SettingsWindow.h"
#include "settings/StartFresh.h"

#include <QPointer>

namespace {

using VaultL::lt;

// The error's English description, in both languages, as the person may quote it to support.
QString described(const std::exception& error)
{
    if (const auto* vault = dynamic_cast<const VaultError*>(&error))
        return vault->description();
    return QString::fromUtf8(error.what());
}

// Arguments by value: the coroutine outlives the closure that starts it.
QCoro::Task<void> untrashAll(VaultSession* session, QList<VaultEntry> moved)
{
    const VaultSpace space = co_await session->space(QStringLiteral("vault"));
    for (const VaultEntry& entry : moved)
        co_await space.untrash(entry);
}

// Everything that moved can come back in one step, from the main view's undo bar, in the same
// order; the first item that fails stops it.
void offerUndo(VaultSession& session, const QList<VaultEntry>& moved)
{
    MainViewHost* main = SettingsWindow::services().mainView ? SettingsWindow::services().mainView() : nullptr;
    if (!main || moved.isEmpty())
        return;
    const QString what = VaultL::count(moved.size(), QStringLiteral("item"), QStringLiteral("items"),
        {QStringLiteral("عنصر واحد"), QStringLiteral("عنصران"), QStringLiteral("عناصر"), QStringLiteral("عنصراً")});
    VaultSession* from = &session;
    main->offerUndo(VaultL::t(QStringLiteral("Moved ") + what + QStringLiteral(" to the Trash."),
                        QStringLiteral("نُقل ") + what + QStringLiteral(" إلى السلة.")),
        [from, moved] { return untrashAll(from, moved); });
}

} // namespace

void SettingsWindow::startFresh()
{
    startFreshTask();
}

QCoro::Task<void> SettingsWindow::startFreshTask()
{
    QPointer<SettingsWindow> self(this);
    VaultSession* session = services().session;
    const QList<VaultEntry> moving = session ? StartFresh::items(session->snapshot().entries) : QList<VaultEntry>();
    if (moving.isEmpty()) {
        Toast::show(
            lt("Your Rariv is already empty.", "خزنتك فارغة أصلاً."), QStringLiteral("checkmark.circle.fill"), this);
        Q_EMIT settled();
        co_return;
    }
    const QString summary = StartFresh::summary(moving);
    QNAlertDialog* alert = QNAlert::make(lt("Start fresh?", "تبدأ من جديد؟"),
        VaultL::t(QStringLiteral("This moves everything in your Rariv to its Trash: ") + summary
                + QStringLiteral(". You keep your account, Secret Key, unlock and settings, and what other apps and "
                                 "people keep here. You can put any of it back from the Trash for 30 days; after "
                                 "that it's gone for good.\n\nType start fresh to confirm."),
            QStringLiteral("ينقل هذا كل ما في خزنتك إلى سلة مهملاتها: ") + summary
                + QStringLiteral(". يبقى حسابك ومفتاحك السري وطريقة فتح القفل والإعدادات، وما تحفظه التطبيقات "
                                 "الأخرى والأشخاص هنا. يمكنك استعادة أي شيء من السلة خلال 30 يوماً؛ بعدها يُحذف "
                                 "نهائياً.\n\nاكتب start fresh للتأكيد.")),
        lt("Move everything to the Trash", "انقل الكل إلى السلة"), QNWords::cancel(), true, QNTone::danger, this);
    alert->setObjectName(QStringLiteral("startFreshAlert"));
    const std::optional<QString> typed = co_await askInField(alert, StartFresh::words, false);
    if (!typed || !self) {
        if (self)
            Q_EMIT self->settled();
        co_return;
    }
    if (!StartFresh::confirms(*typed)) {
        Toast::warn(
            lt("Nothing was moved: type start fresh to confirm.", "لم يُنقل شيء: اكتب start fresh للتأكيد."), self);
        Q_EMIT self->settled();
        co_return;
    }
    co_await self->moveToTrash(moving);
}

QCoro::Task<void> SettingsWindow::moveToTrash(QList<VaultEntry> items)
{
    QPointer<SettingsWindow> self(this);
    VaultSession* session = services().session;
    QList<VaultEntry> moved;
    try {
        const VaultSpace space = co_await session->space(QStringLiteral("vault"));
        // One at a time, so a failure leaves a clear line between what moved and what did not.
        for (const VaultEntry& entry : items) {
            co_await space.trash(entry);
            moved.append(entry);
        }
        co_await session->refresh();
        Toast::show(lt("Everything is in the Trash. Put back anything you need there, for 30 days.",
                        "كل شيء في السلة. استعد منها ما تحتاجه خلال 30 يوماً."),
            QStringLiteral("trash.fill"), self.data());
        offerUndo(*session, moved);
    } catch (const std::exception& error) {
        Toast::warn(VaultL::t(QStringLiteral("Start fresh stopped part way: ") + described(error)
                            + QStringLiteral(". What moved is in the Trash."),
                        QStringLiteral("توقّف البدء من جديد في منتصفه: ") + described(error)
                            + QStringLiteral(". ما نُقل موجود في السلة.")),
            self.data());
    }
    if (self)
        Q_EMIT self->settled();
}
