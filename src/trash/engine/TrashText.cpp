// The engine's words: the status line of each phase, sizes and the two fixed pause reasons.
#include "app/views/UI.h"
#include "text/VaultL.h"
#include "trash/engine/TrashBackup.h"

#include <QSet>
#include <algorithm>

namespace {

const QString& notRemovedReason()
{
    static const QString reason = QStringLiteral("backed up, couldn't be removed from the Trash");
    return reason;
}

// Reasons are kept in English (in reports and in the ledger) and said in the interface's language.
// Anything else, such as a reason an older version kept, is shown as it was kept.
QString shownReason(const QString& reason)
{
    if (reason == TrashModel::tooBigReason)
        return VaultL::t(reason, QStringLiteral("أكبر من 5 غ.ب.، كبير جداً على النسخ الاحتياطي"));
    if (reason == TrashModel::noRoomReason)
        return VaultL::t(reason, QStringLiteral("لا يتسع في خطة خزنتك"));
    if (reason == TrashModel::didNotUploadReason)
        return VaultL::t(reason, QStringLiteral("لم يُرفع، ستُعاد المحاولة لاحقاً"));
    if (reason == TrashModel::changedReason)
        return VaultL::t(reason, QStringLiteral("تغيّر أثناء نسخه احتياطياً، ستُعاد المحاولة لاحقاً"));
    if (reason == notRemovedReason())
        return VaultL::t(reason, QStringLiteral("تعذّر حذفه من سلة المهملات بعد نسخه احتياطياً"));
    return reason;
}

// What a failure says: an item that was uploaded and then changed, or that couldn't be removed
// after its verified backup, did upload and says so; every other failure didn't upload. The error
// texts themselves are not shown.
QString failedReason(const QString& failure)
{
    if (failure == TrashModel::changedReason)
        return failure;
    if (failure.startsWith(TrashModel::notRemovedPrefix))
        return notRemovedReason();
    return TrashModel::didNotUploadReason;
}

// " · 2 left in the Trash: reason; reason", or nothing when nothing was left.
QString leftTail(const TrashModel::Report& report)
{
    const qsizetype left = report.failed.size() + report.skipped.size();
    if (left == 0)
        return {};
    QSet<QString> set(report.skipped.begin(), report.skipped.end());
    for (const QString& failure : report.failed)
        set.insert(failedReason(failure));
    QStringList reasons(set.begin(), set.end());
    std::sort(reasons.begin(), reasons.end());
    for (QString& reason : reasons)
        reason = shownReason(reason);
    const QString n = VaultL::n(left);
    return VaultL::t(VaultL::dot() + n + QStringLiteral(" left in the Trash: ") + reasons.join(QStringLiteral("; ")),
        QStringLiteral("، بقي ") + n + QStringLiteral(" في سلة المهملات: ") + reasons.join(QStringLiteral("؛ ")));
}

} // namespace

QString TrashBackup::bytesText(qint64 bytes)
{
    // In Arabic even nothing is written in Arabic digits and units, like every other size there.
    if (bytes <= 0)
        return VaultL::t(QStringLiteral("0 KB"), QStringLiteral("0 ك.ب."));
    return UI::bytes(bytes);
}

const QString& TrashBackup::heldReason()
{
    static const QString reason = VaultL::t(QStringLiteral("Paused. It carries on when you press Resume."),
        QStringLiteral("متوقف مؤقتاً. يتابع عند الضغط على تابِع."));
    return reason;
}

const QString& TrashBackup::unreachableReason()
{
    static const QString reason
        = VaultL::t(QStringLiteral("Paused: the Rariv server can't be reached. It carries on when it's back."),
            QStringLiteral("متوقف مؤقتاً: تعذّر الوصول إلى خادم الخزنة. يتابع عند عودته."));
    return reason;
}

QString TrashBackup::line(const Phase& phase)
{
    using Kind = Phase::Kind;
    switch (phase.kind) {
    case Kind::idle:
        return VaultL::t(QStringLiteral("This computer's Trash is backed up as things arrive in it."),
            QStringLiteral("تُنسخ سلة مهملات هذا الحاسوب احتياطياً فور وصول الأشياء إليها."));
    case Kind::needsAccess:
        return VaultL::t(QStringLiteral("Rariv can't read the Trash folder. Let your user read it so Rariv can back up "
                                        "this computer's Trash."),
            QStringLiteral("لا تستطيع الخزنة قراءة مجلد سلة المهملات. اسمح لمستخدمك بقراءته لتتمكن الخزنة من نسخ سلة "
                           "مهملات هذا الحاسوب احتياطياً."));
    case Kind::paused:
        return phase.reason;
    case Kind::working: {
        const QString size = bytesText(phase.bytes);
        const QString items = VaultL::count(phase.items, QStringLiteral("item"), QStringLiteral("items"),
            {QStringLiteral("عنصر واحد"), QStringLiteral("عنصرين"), QStringLiteral("عناصر"), QStringLiteral("عنصراً")});
        return VaultL::t(QStringLiteral("Backing up ") + items + QStringLiteral(" from your Trash · ") + size,
            QStringLiteral("جارٍ نسخ ") + items
                + QStringLiteral(" من سلة المهملات، ") + size);
    }
    case Kind::finished: {
        const TrashModel::Report& report = phase.report;
        if (!report.removed.isEmpty()) {
            const QString size = bytesText(report.freed);
            return VaultL::t(QStringLiteral("This computer's Trash is backed up and emptied · ") + size + QStringLiteral(" freed"),
                       QStringLiteral("نُسخت سلة مهملات هذا الحاسوب احتياطياً وأُفرغت، تحرّرت ") + size)
                + leftTail(report);
        }
        if (!report.failed.isEmpty() || !report.skipped.isEmpty())
            return VaultL::t(QStringLiteral("Nothing new was emptied from your Trash."),
                       QStringLiteral("لم يُفرغ شيء جديد من سلة المهملات."))
                + leftTail(report);
        return VaultL::t(QStringLiteral("This computer's Trash is backed up."),
            QStringLiteral("نُسخت سلة مهملات هذا الحاسوب احتياطياً."));
    }
    }
    return {};
}
