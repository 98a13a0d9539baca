/*
 * Walks folders for likely text files, reads each one and turns its text into finds of secrets.
 * candidates goes down the tree through walk and gives paths; scan takes paths and sends each text
 * to the password import, for CSV, or to the notes reader. Finds from the notes reader must pass
 * realSecret, while CSV rows are kept as the import gives them. A caller passes the list from the
 * first step to the second and can stop either through its own callback, keeping what was gathered
 * so far.
 */
#include "import/VaultScan.h"

#include "core/import/VaultImport.h"
#include "text/VaultL.h"
#include "platform/files/SafeRead.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>

namespace VaultScan {

namespace {

// The last dot counts: "a.tar.GZ" gives "gz", ".env" gives "env", and "README" gives an empty
// string, which readable() does not hold.
QString lowerExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool isCandidate(const SafeRead::Entry& entry)
{
    const QString& name = entry.name;
    // ".env.local" has the extension "local", so it gets in by its prefix alone.
    if (!readable().contains(lowerExtension(name)) && !name.startsWith(QLatin1String(".env")))
        return false;
    // An entry of unknown size passes here; readText hands the same limit to the read.
    if (entry.size && *entry.size >= maxFileBytes)
        return false;
    // Templates such as ".env.example" pass the first test by their prefix and are turned away
    // here.
    return !name.endsWith(QLatin1String(".example")) && !name.contains(QLatin1String(".sample"));
}

bool entered(const QString& name)
{
    if (skipped().contains(name))
        return false;
    // Hidden folders other than ".config" stay closed. The folders given to candidates are not
    // tested, since walk is called on them directly.
    return !name.startsWith(QLatin1Char('.')) || name == u".config";
}

void walk(const QString& folder, int level, int depth, int limit, const Stop& stop, QStringList& out)
{
    // With depth 4 a given folder is level 1 and its a/b/c is level 4; anything deeper returns
    // here before it is listed. The stop callback is asked once for each folder, not for each
    // file.
    if (level > depth || out.size() >= limit || (stop && stop()))
        return;
    const auto entries = SafeRead::list(folder);
    if (!entries)
        return;
    const QDir dir(folder);
    for (const SafeRead::Entry& entry : *entries) {
        // A nested walk adds to the same list, so the limit can be reached in the middle of this
        // loop. It counts for all given folders together.
        if (out.size() >= limit)
            return;
        switch (entry.type) {
        case SafeRead::Entry::Type::folder:
            if (entered(entry.name))
                walk(dir.filePath(entry.name), level + 1, depth, limit, stop, out);
            break;
        case SafeRead::Entry::Type::file:
        // An entry whose type the listing could not tell is kept as a possible file; the later
        // read settles whether it gives text.
        case SafeRead::Entry::Type::unknown:
            if (isCandidate(entry))
                out << dir.filePath(entry.name);
            break;
        case SafeRead::Entry::Type::other:
            break;
        }
    }
}

std::optional<QString> readText(const QString& path)
{
    const auto bytes = SafeRead::read(path, maxFileBytes);
    if (!bytes)
        return std::nullopt;
    // Stateless makes a character cut off at the end count as an error, so such a file is refused
    // as a whole.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(*bytes);
    if (utf8.hasError())
        return std::nullopt;
    // A byte order mark left here would become part of the first word or the first CSV column
    // name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QList<VaultNotes::Found> csvFinds(const QString& fileName, const QString& text)
{
    const QList<VaultRecord> records = VaultImport::read(text);
    QList<VaultNotes::Found> out;
    out.reserve(records.size());
    for (const VaultRecord& record : records) {
        // A record without one of these fields still gives a find, with empty text in its place.
        const QString user = record.value(QStringLiteral("Username")).value_or(QString());
        const QString password = record.value(QStringLiteral("Password")).value_or(QString());
        out << VaultNotes::Found {record, fileName, user + VaultL::dot() + VaultNotes::mask(password)};
    }
    return out;
}

// One placeholder among the filled secret fields rejects the whole record, even beside a real
// value. Empty secret fields are skipped, and a record with no filled one is rejected too.
bool realSecret(const VaultRecord& record)
{
    bool any = false;
    for (const VaultRecord::Field& field : record.fields) {
        if (!field.secret || field.value.isEmpty())
            continue;
        if (isPlaceholder(field.value))
            return false;
        any = true;
    }
    return any;
}

} // namespace

const QSet<QString>& skipped()
{
    static const QSet<QString> names {QStringLiteral("node_modules"), QStringLiteral(".git"), QStringLiteral("Library"),
        QStringLiteral(".Trash"), QStringLiteral("Pods"), QStringLiteral("DerivedData"), QStringLiteral("build"),
        QStringLiteral("dist"), QStringLiteral(".next"), QStringLiteral("vendor"), QStringLiteral(".venv"),
        QStringLiteral("venv"), QStringLiteral("__pycache__")};
    return names;
}

const QSet<QString>& readable()
{
    static const QSet<QString> extensions {QStringLiteral("txt"), QStringLiteral("text"), QStringLiteral("md"),
        QStringLiteral("markdown"), QStringLiteral("rtf"), QStringLiteral("env"), QStringLiteral("json"),
        QStringLiteral("csv"), QStringLiteral("yaml"), QStringLiteral("yml"), QStringLiteral("ini"),
        QStringLiteral("conf"), QStringLiteral("cfg"), QStringLiteral("toml"), QStringLiteral("properties"),
        QStringLiteral("pem")};
    return extensions;
}

QStringList defaultFolders()
{
    QStringList out;
    for (const auto location :
        {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation}) {
        // The person's own folder may itself be a link to another disk: it is resolved here, once,
        // and the walk below it follows no link.
        const QString path = QFileInfo(QStandardPaths::writableLocation(location)).canonicalFilePath();
        // canonicalFilePath is empty for a folder that does not exist. Two locations can resolve
        // to the same folder, which would otherwise be walked twice.
        if (!path.isEmpty() && QFileInfo(path).isDir() && !out.contains(path))
            out << path;
    }
    return out;
}

QStringList candidates(const QStringList& folders, int depth, int limit, const Stop& stop)
{
    QStringList out;
    for (const QString& folder : folders)
        walk(folder, 1, depth, limit, stop, out);
    return out;
}

bool isPlaceholder(const QString& value)
{
    const QString lower = value.toLower();
    static const QStringList equal {QStringLiteral("changeme"), QStringLiteral("password"), QStringLiteral("secret"),
        QStringLiteral("xxx"), QStringLiteral("todo"), QStringLiteral("none"), QStringLiteral("null")};
    static const QStringList within {QStringLiteral("your-"), QStringLiteral("your_"), QStringLiteral("<"),
        QStringLiteral("example"), QStringLiteral("placeholder"), QStringLiteral("xxxx")};
    // These words count only as the whole value: "Password" is a placeholder, "password1" is not.
    // The parts below count anywhere, so "MY-YOUR-KEY" is one through "your-".
    if (equal.contains(lower))
        return true;
    return std::any_of(within.begin(), within.end(), [&](const QString& part) { return lower.contains(part); });
}

QString stripRtf(const QString& text)
{
    static const QRegularExpression par(QStringLiteral("(*LIMIT_MATCH=200000)\\\\par[d]?"));
    static const QRegularExpression control(
        QStringLiteral("(*LIMIT_MATCH=200000)\\\\[a-z]+-?\\d* ?|[{}]"), QRegularExpression::UseUnicodePropertiesOption);
    QString out = text;
    // Paragraph marks must go first, since the second pattern would remove them without a line
    // break. "{\b Pin\par 1234}" becomes "{\b Pin", a break and " 1234}", then "Pin", the break
    // and " 1234".
    out.replace(par, QStringLiteral("\n"));
    out.remove(control);
    return out;
}

QList<Exposed> scan(const QStringList& files, const Progress& progress, const Stop& stop)
{
    QList<Exposed> out;
    for (int i = 0; i < files.size(); ++i) {
        if (stop && stop())
            break;
        const QString& file = files.at(i);
        if (progress)
            progress(i + 1, file);
        auto text = readText(file);
        if (!text)
            continue;
        const QFileInfo info(file);
        const QString name = info.fileName();
        const QString extension = lowerExtension(name);
        if (extension == u"rtf")
            text = stripRtf(*text);
        QList<VaultNotes::Found> found;
        if (extension == u"csv")
            found = csvFinds(name, *text);
        // A CSV file that gave the import no records gets a second chance as a note.
        if (found.isEmpty()) {
            // An ".env" name says little, so the folder gives the title: "shop/.env.local" is
            // titled "shop", while "notes.v2.txt" is titled "notes.v2".
            const QString title = name.startsWith(QLatin1String(".env")) ? info.absoluteDir().dirName()
                                                                         : info.completeBaseName();
            QList<VaultNotes::Found> all = VaultNotes::read(title, *text);
            // Finds are large: the list is grown once rather than as each is kept.
            found.reserve(all.size());
            for (VaultNotes::Found& find : all)
                if (realSecret(find.record))
                    found << std::move(find);
        }
        if (!found.isEmpty())
            out << Exposed {info.absoluteFilePath(), found};
    }
    std::stable_sort(out.begin(), out.end(),
        [](const Exposed& a, const Exposed& b) { return a.found.size() > b.found.size(); });
    return out;
}

} // namespace VaultScan
