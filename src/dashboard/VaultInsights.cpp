/*
 * Boils the vault's entries down to two ranked lists: the bytes held per file type and the number
 * of records per group. Both walk the entries once, leave out what counted rejects, and split the
 * rest by isFile, so an entry lands in one list at most. File types come from the name's extension
 * through typeOf, while records are grouped by their place or else by their kind. Nothing is kept
 * between calls except the extension table.
 */
#include "dashboard/VaultInsights.h"

#include "text/VaultL.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace VaultInsights {

namespace {

using L = QLatin1String;

// Entries in the trash and entries that have a sharer set are left out of both lists. Changing
// this rule changes the file and the record figures together.
bool counted(const VaultEntry& entry) { return !entry.trashed && !entry.sharedBy; }

} // namespace

FileType typeOf(const QString& fileName)
{
    // Only the last extension counts: "archive.tar.gz" is an archive by its "gz".
    const QString last = fileName.section(QLatin1Char('/'), -1);
    // The folder part is cut off first, so a dot in a folder name is ignored: "v1.2/readme" has no
    // extension. A name ending in a dot has none either, while ".git" yields "git" and counts as
    // code. Lowering the case makes "PHOTO.JPG" a picture.
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : last.mid(dot + 1).toLower();
    if (ext.isEmpty())
        return FileType::other;
    // Built on the first call that needs it and kept from then on. Keys must be lower case, since
    // the extension is lowered before the lookup. An extension listed under two types would go to
    // the later one, because insert replaces the earlier value.
    static const QHash<QString, FileType> table = [] {
        QHash<QString, FileType> t;
        auto add = [&t](FileType type, std::initializer_list<const char*> names) {
            for (const char* n : names)
                t.insert(QString::fromLatin1(n), type);
        };
        add(FileType::documents, {"pdf", "doc", "docx", "pages", "txt", "rtf", "md", "odt", "key", "ppt", "pptx"});
        add(FileType::pictures, {"jpg", "jpeg", "png", "heic", "gif", "tiff", "tif", "webp", "raw", "dng", "svg"});
        add(FileType::video, {"mov", "mp4", "m4v", "avi", "mkv", "webm"});
        add(FileType::code, {"swift", "js", "ts", "py", "rb", "go", "rs", "java", "kt", "c", "cpp", "h", "json",
                                "bundle", "git", "patch", "sql"});
        add(FileType::archives, {"zip", "tar", "gz", "tgz", "7z", "rar", "dmg", "xz"});
        add(FileType::spreadsheets, {"xls", "xlsx", "numbers", "csv", "ods"});
        add(FileType::audio, {"mp3", "m4a", "wav", "aiff", "flac", "aac"});
        return t;
    }();
    return table.value(ext, FileType::other);
}

QString name(FileType type)
{
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added type here and in symbol. Until it has a case, such a type would read as Other.
    switch (type) {
    case FileType::documents: return VaultL::t(L("Documents"), QStringLiteral("المستندات"));
    case FileType::pictures: return VaultL::t(L("Pictures"), QStringLiteral("الصور"));
    case FileType::video: return VaultL::t(L("Video"), QStringLiteral("الفيديو"));
    case FileType::code: return VaultL::t(L("Code and backups"), QStringLiteral("الشيفرة والنسخ الاحتياطية"));
    case FileType::archives: return VaultL::t(L("Archives"), QStringLiteral("الأرشيفات"));
    case FileType::spreadsheets: return VaultL::t(L("Spreadsheets"), QStringLiteral("جداول البيانات"));
    case FileType::audio: return VaultL::t(L("Audio"), QStringLiteral("الصوت"));
    case FileType::other: break;
    }
    return VaultL::t(L("Other"), QStringLiteral("أخرى"));
}

QString symbol(FileType type)
{
    switch (type) {
    case FileType::documents: return QStringLiteral("doc.text.fill");
    case FileType::pictures: return QStringLiteral("photo.fill");
    case FileType::video: return QStringLiteral("film.fill");
    case FileType::code: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case FileType::archives: return QStringLiteral("tray.and.arrow.down.fill");
    case FileType::spreadsheets: return QStringLiteral("tablecells.fill");
    case FileType::audio: return QStringLiteral("waveform");
    case FileType::other: break;
    }
    return QStringLiteral("doc.fill");
}

// A type appears only once a file of it is found, so the result has no zero rows and is empty for
// a vault without files. The search through the totals is linear, but there is at most one row per
// type.
QList<FileTotal> bytesByType(const QList<VaultEntry>& entries)
{
    QList<FileTotal> totals;
    for (const VaultEntry& entry : entries) {
        if (!counted(entry) || !entry.isFile())
            continue;
        // An entry without file details has no name to judge by, so it goes to the type other,
        // with its bytes taken from the entry's own size.
        const FileType type = typeOf(entry.record.file ? entry.record.file->name : QString());
        const qint64 bytes = entry.record.file ? entry.record.file->size : entry.size;
        auto it = std::find_if(totals.begin(), totals.end(), [type](const FileTotal& t) { return t.type == type; });
        if (it == totals.end())
            totals.append({type, bytes, 1});
        else {
            it->bytes += bytes;
            ++it->files;
        }
    }
    // Largest first, and the stable sort keeps equal types in the order they were first met. A PDF
    // of 5 bytes, a JPG of 7 and a DOC of 2 give documents 7 and pictures 7, with documents first.
    std::stable_sort(
        totals.begin(), totals.end(), [](const FileTotal& a, const FileTotal& b) { return a.bytes > b.bytes; });
    return totals;
}

namespace {

// The returned text is also the key by which recordsByKind groups, so two kinds given the same
// words would be added up in one row.
QString kindGroup(VaultRecord::Kind kind)
{
    using K = VaultRecord::Kind;
    switch (kind) {
    case K::login: return VaultL::t(L("Passwords"), QStringLiteral("كلمات المرور"));
    case K::card: return VaultL::t(L("Bank cards"), QStringLiteral("البطاقات المصرفية"));
    case K::bank: return VaultL::t(L("Bank accounts"), QStringLiteral("الحسابات المصرفية"));
    case K::code: return VaultL::t(L("PINs and codes"), QStringLiteral("الأرقام السرية والرموز"));
    case K::secret: return VaultL::t(L("API keys"), QStringLiteral("مفاتيح API"));
    case K::identity: return VaultL::t(L("ID documents"), QStringLiteral("وثائق الهوية"));
    case K::wifi: return VaultL::t(L("Wi-Fi networks"), QStringLiteral("Wi-Fi"));
    case K::ssh: return VaultL::t(L("SSH keys"), QStringLiteral("مفاتيح SSH"));
    case K::crypto: return VaultL::t(L("Crypto wallets"), QStringLiteral("محافظ العملات الرقمية"));
    case K::licence: return VaultL::t(L("Software licences"), QStringLiteral("تراخيص البرامج"));
    case K::recovery: return VaultL::t(L("Recovery codes"), QStringLiteral("رموز الاسترداد"));
    case K::note: return VaultL::t(L("Secure notes"), QStringLiteral("الملاحظات الآمنة"));
    case K::membership: return VaultL::t(L("Memberships"), QStringLiteral("العضويات وبرامج الولاء"));
    case K::appData: return VaultL::t(L("App data"), QStringLiteral("بيانات التطبيقات"));
    case K::file: break;
    }
    return VaultL::t(L("Files"), QStringLiteral("الملفات"));
}

} // namespace

QList<ItemTotal> recordsByKind(const QList<VaultEntry>& entries)
{
    QList<ItemTotal> totals;
    for (const VaultEntry& entry : entries) {
        if (!counted(entry) || entry.isFile())
            continue;
        const VaultRecord& record = entry.record;
        QString group;
        QString sym;
        // A place outranks the kind: a login kept under home counts in Home and not in Passwords,
        // and takes the place's symbol.
        if (record.place) {
            group = *record.place == VaultRecord::Place::home ? VaultL::t(L("Home"), QStringLiteral("المنزل"))
                                                              : VaultL::t(L("Office"), QStringLiteral("المكتب"));
            sym = VaultRecord::symbol(*record.place);
        } else {
            group = kindGroup(record.kind);
            sym = VaultRecord::symbol(record.kind);
        }
        // Rows are matched by their name in the current language. The symbol comes from the first
        // record of the group, and later ones only raise the count.
        auto it = std::find_if(totals.begin(), totals.end(), [&group](const ItemTotal& t) { return t.name == group; });
        if (it == totals.end())
            totals.append({group, sym, 1});
        else
            ++it->count;
    }
    // Names are unique among the rows, so count and then name give a full order and a plain sort
    // is enough. Three passwords, five API keys and three bank cards come out in English as API
    // keys, Bank cards, Passwords.
    std::sort(totals.begin(), totals.end(), [](const ItemTotal& a, const ItemTotal& b) {
        if (a.count != b.count)
            return a.count > b.count;
        return a.name < b.name; // QString compares UTF-16 code units: plain code-point order here
    });
    return totals;
}

} // namespace VaultInsights
