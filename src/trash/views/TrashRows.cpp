/*
 * Turns backup entries into what the Trash list shows: which ones, in what order and in which
 * words. kept filters by the search and sorts, signature condenses the result so that a caller can
 * tell whether the list changed, and the other functions read one fact or phrase one text. They
 * keep no state of their own. An entry may lack its Trash record, so the readers fall back to
 * other fields, and the sorting and texts go through those readers.
 */
#include "trash/views/TrashRows.h"

#include "app/views/UI.h"
#include "text/VaultL.h"

#include <QDir>
#include <algorithm>

namespace TrashRows {

// Splits at spaces only and drops empty pieces: "  Tax 2024 " gives "tax" and "2024", and a blank
// search gives no words.
QStringList words(const QString& search)
{
    return search.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

double trashedAt(const VaultEntry& entry)
{
    // Without a Trash record the backup's own creation time stands in, so each entry has a place
    // in the order.
    return entry.record.trash ? entry.record.trash->trashedAt : entry.created;
}

// Nothing comes back in two cases: there is no Trash record, or the record itself doesn't know the
// folder. The texts below treat both alike.
std::optional<QString> originalFolder(const VaultEntry& entry)
{
    return entry.record.trash ? entry.record.trash->originalFolder : std::nullopt;
}

bool isFolder(const VaultEntry& entry)
{
    return entry.record.trash && entry.record.trash->isFolder;
}

qint64 size(const VaultEntry& entry)
{
    // The size in the file's record wins; the entry's own size is used only when there is no such
    // record.
    return entry.record.file ? entry.record.file->size : entry.size;
}

QList<VaultEntry> kept(const QList<VaultEntry>& backups, const QString& search)
{
    const QStringList wanted = words(search);
    QList<VaultEntry> out;
    for (const VaultEntry& entry : backups) {
        // Title and folder are searched as one text, so "tax doc" finds "Tax.pdf" from a Documents
        // folder. The space between them keeps a word from matching across the join.
        const QString text
            = (entry.record.title + QLatin1Char(' ') + originalFolder(entry).value_or(QString())).toLower();
        // Every word must occur, in any order and also inside longer words. With no words the test
        // holds for each entry, so an empty search keeps them all.
        if (std::all_of(wanted.begin(), wanted.end(), [&](const QString& word) { return text.contains(word); }))
            out.append(entry);
    }
    // Newest first. Entries with equal times keep the order they came in, so the same input gives
    // the same list and the same signature.
    std::stable_sort(
        out.begin(), out.end(), [](const VaultEntry& a, const VaultEntry& b) { return trashedAt(a) > trashedAt(b); });
    return out;
}

QString folderText(const std::optional<QString>& folder, const QString& home)
{
    if (!folder)
        return VaultL::t(QStringLiteral("Original folder unknown: Put Back uses Downloads"),
            QStringLiteral("المجلد الأصلي غير معروف: الإعادة تستخدم التنزيلات"));
    if (*folder == home)
        return QStringLiteral("~");
    // The slash is part of the test so that only folders really inside home are shortened. With
    // home "/home/a", "/home/a/Docs" becomes "~/Docs" while "/home/ab" stays whole.
    if (folder->startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + folder->mid(home.size());
    return *folder;
}

QString isolatedPath(const QString& path)
{
    // Unicode's left-to-right isolate and its closing mark. They keep the slashes and names of a
    // path in order inside Arabic text, without affecting the text around it.
    return QChar(0x2066) + path + QChar(0x2069);
}

QString folderTip(const std::optional<QString>& folder)
{
    // The full path, not shortened with "~" as in the row, so the tooltip also shows what was cut
    // there.
    if (folder)
        return *folder;
    return VaultL::t(QStringLiteral("Where it was isn't known, so Put Back uses Downloads"),
        QStringLiteral("مكانه السابق غير معروف، لذلك تستخدم الإعادة التنزيلات"));
}

QString putBackTip(const std::optional<QString>& folder)
{
    return folder ? VaultL::t(QStringLiteral("Put back in its original folder"), QStringLiteral("أعِد إلى مجلده الأصلي"))
                  : VaultL::t(QStringLiteral("Put back in Downloads"), QStringLiteral("أعِد إلى التنزيلات"));
}

QString daysText(int days)
{
    // One day needs its own singular; zero falls through and reads "0 days left".
    if (days == 1)
        return VaultL::t(QStringLiteral("1 day left"), QStringLiteral("بقي يوم واحد"));
    return VaultL::t(QString::number(days) + QStringLiteral(" days left"),
        QStringLiteral("بقي ")
            + VaultL::count(days, QString(), QString(),
                {QStringLiteral("يوم واحد"), QStringLiteral("يومان"), QStringLiteral("أيام"), QStringLiteral("يوماً")}));
}

bool daysWarn(int days)
{
    // The limit is included: 7 warns and 8 doesn't. Zero and below warn too.
    return days <= 7;
}

QString usageLine(const VaultUsage& usage, int backups)
{
    const QString used = UI::bytes(usage.macTrash);
    const QString free = UI::bytes(usage.free());
    const QString count = VaultL::count(backups, QStringLiteral("backup"), QStringLiteral("backups"),
        {QStringLiteral("نسخة احتياطية واحدة"), QStringLiteral("نسختين احتياطيتين"), QStringLiteral("نسخ احتياطية"),
            QStringLiteral("نسخة احتياطية")});
    // The free space is mentioned only when the Trash counts within the plan; without a limit
    // those words give way to "no limit".
    return VaultL::t(used + QStringLiteral(" in ") + count + VaultL::dot()
            + (usage.macTrashUnlimited ? QStringLiteral("no limit")
                                       : QStringLiteral("counts within your plan, ") + free + QStringLiteral(" free"))
            + QStringLiteral(" · each kept 90 days, then cleared"),
        used + QStringLiteral(" في ") + count + VaultL::dot()
            + (usage.macTrashUnlimited ? QStringLiteral("بلا حد")
                                       : QStringLiteral("تُحتسب ضمن خطتك، ") + free + QStringLiteral(" متاحة"))
            + QStringLiteral("، تُحفظ كل واحدة 90 يوماً، ثم تُمسح"));
}

// Doesn't compare kept with most, so the caller must ask for it only when more are kept than
// listed.
QString moreLine(int kept)
{
    const QString shown = VaultL::n(most);
    const QString all = VaultL::n(kept);
    return VaultL::t(QStringLiteral("The newest ") + shown + QStringLiteral(" of ") + all
            + QStringLiteral(" are listed. Search to find any other."),
        QStringLiteral("تظهر أحدث ") + shown + QStringLiteral(" من ") + all
            + QStringLiteral(". ابحث للعثور على غيرها."));
}

// Equal signatures mean the same search, the same number kept and the same listed ids in the same
// order. Ids stop at most, as later entries aren't listed, but the full count is included because
// the line under the rows states it. Titles, sizes and dates are not part of it.
QString signature(const QString& search, const QList<VaultEntry>& kept)
{
    QStringList ids;
    for (qsizetype i = 0; i < std::min<qsizetype>(kept.size(), most); ++i)
        ids.append(kept[i].id.toString(QUuid::WithoutBraces));
    return search + QLatin1Char('|') + QString::number(kept.size()) + QLatin1Char('|') + ids.join(QLatin1Char(','));
}

} // namespace TrashRows
