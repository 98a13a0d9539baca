/*
 * Takes a locked PDF statement to an unlocked copy using secrets from the vault. `read` checks and
 * loads the file, `candidates` ranks the marked secrets, and `unlock` sends both to the helper
 * program and turns its one-line answer into an Outcome or a Refused. The order of the candidates
 * must stay the same across that exchange, since the helper names the winner by index. The only
 * state kept between calls is the helper's path, guarded by a mutex.
 */
#include "bridge/commands/VaultStatements.h"

#include "platform/HelperProcess.h"
#include "platform/files/SafeRead.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <algorithm>

namespace VaultStatements {

namespace {

const QString notPdf = QStringLiteral("That isn't a PDF.");
const QString notLocked = QStringLiteral("That PDF isn't locked.");
const QString noCopy = QStringLiteral("Couldn't make the unlocked copy.");

// Entries must be lower case, because `words` lower-cases a text before looking here. Without them
// "First Bank" and "Other Bank" would match on "bank" alone.
const QSet<QString>& stopWords()
{
    static const QSet<QString> words {QStringLiteral("bank"), QStringLiteral("the"), QStringLiteral("of"),
        QStringLiteral("and"), QStringLiteral("statement"), QStringLiteral("statements"), QStringLiteral("card"),
        QStringLiteral("credit"), QStringLiteral("account"), QStringLiteral("pdf"), QStringLiteral("online")};
    return words;
}

// Spaces only: a bank written over two lines keeps its line break.
QString trimSpaces(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

// `text` must already be lower case; only `bank` is lowered here. The whole name is looked for
// first, then any shared word: "example-march.pdf" doesn't contain "First Example Bank", but both
// have the word "example".
bool names(const QString& text, const QString& bank)
{
    if (text.isEmpty())
        return false;
    if (text.contains(bank.toLower()))
        return true;
    const QStringList a = words(text);
    const QStringList b = words(bank);
    return std::any_of(a.begin(), a.end(), [&](const QString& w) { return b.contains(w); });
}

// The candidates as the helper reads them: a count, then each as a length and its bytes, all
// lengths 4 bytes big-endian. The buffer holds secrets: the caller wipes it.
QByteArray framed(const QList<Candidate>& candidates, int count)
{
    // The helper gets the PDF right after this on the same stream, so the count and lengths are
    // what tell it where the secrets end. One 5-byte secret gives 00 00 00 01, 00 00 00 05 and its
    // bytes, 13 in all.
    QByteArray out;
    auto be32 = [&](quint32 n) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((n >> shift) & 0xFF));
    };
    be32(quint32(count));
    for (int i = 0; i < count; ++i) {
        be32(quint32(candidates.at(i).secret.size()));
        out.append(candidates.at(i).secret.view());
    }
    return out;
}

// Hold this while using the reference `helperPath` returns; `helper` hands out a copy, so its
// callers need no lock.
QMutex helperLock;
QString& helperPath()
{
    static QString path;
    return path;
}

} // namespace

QByteArray read(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        throw Refused(QStringLiteral("Give the statement's full path."));
    // The least size, 6, is the five-byte "%PDF-" mark and one byte more. A file too small or too
    // large is answered as not being a PDF.
    SafeRead::Own own = SafeRead::readOwn(path, 6, maxBytes);
    if (own.problem) {
        switch (*own.problem) {
        case SafeRead::Own::Problem::link:
            throw Refused(QStringLiteral("That's a link, not a file. Give the file itself."));
        case SafeRead::Own::Problem::missing:
            throw Refused(QStringLiteral("No file at that path."));
        case SafeRead::Own::Problem::notFile:
            throw Refused(QStringLiteral("That isn't a file."));
        case SafeRead::Own::Problem::otherOwner:
            throw Refused(QStringLiteral("That file belongs to someone else."));
        case SafeRead::Own::Problem::size:
            throw Refused(notPdf);
        }
    }
    if (!own.bytes.startsWith("%PDF-"))
        throw Refused(notPdf);
    return own.bytes;
}

QStringList words(const QString& text)
{
    QStringList found;
    QString run;
    // Closes the current run and keeps it if it qualifies, once, in order of first appearance.
    // "First-Example 7 Bank" gives "first" and "example": "7" is too short and "bank" is a stop
    // word.
    auto end = [&] {
        if (run.size() >= 2 && !stopWords().contains(run) && !found.contains(run))
            found.append(run);
        run.clear();
    };
    for (const QChar c : text.toLower()) {
        if (c.isLetterOrNumber())
            run.append(c);
        else
            end();
    }
    // Text that ends in a letter or digit has no separator after it, so the last run is closed
    // here.
    end();
    return found;
}

QList<Candidate> candidates(const QList<VaultEntry>& entries, const std::optional<QString>& hint,
    const QString& fileName, const QString& issuer)
{
    const QString hintText = hint.value_or(QString()).toLower();
    const QString nameText = (fileName + QLatin1Char(' ') + issuer).toLower();
    std::vector<std::pair<int, Candidate>> ranked;
    for (const VaultEntry& entry : entries) {
        const VaultRecord& record = entry.record;
        if (entry.trashed || !record.statements)
            continue;
        std::optional<QString> secret;
        if (record.kind == VaultRecord::Kind::login)
            secret = record.value(QStringLiteral("Password"));
        else if (record.kind == VaultRecord::Kind::identity)
            secret = record.value(QStringLiteral("Number"));
        else
            continue;
        if (!secret || secret->isEmpty())
            continue;
        Candidate candidate;
        candidate.title = record.title;
        QByteArray utf8 = secret->toUtf8();
        candidate.secret = Crypto::SecretBytes(utf8);
        Crypto::wipe(utf8);
        candidate.bank = trimSpaces(record.statements->bank);
        // Lower is tried sooner. With the hint "example", "Example Bank" gets 0, an item without a
        // bank 2, and "Other Bank" stays at 3 unless the file name or issuer names it. The empty
        // bank is tested first because every text contains an empty string.
        int rank = 3;
        if (candidate.bank.isEmpty())
            rank = 2;
        else if (names(hintText, candidate.bank))
            rank = 0;
        else if (names(nameText, candidate.bank))
            rank = 1;
        ranked.emplace_back(rank, std::move(candidate));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Candidate> best;
    // Cut only after sorting, so with 12 marked secrets it is the two ranked last that drop out.
    for (auto& [rank, candidate] : ranked) {
        if (best.size() == maxTries)
            break;
        best.append(std::move(candidate));
    }
    return best;
}

void setHelper(const QString& path)
{
    QMutexLocker lock(&helperLock);
    helperPath() = path;
}

QString helper()
{
    QMutexLocker lock(&helperLock);
    if (!helperPath().isEmpty())
        return helperPath();
    // The application's folder is known only while a QCoreApplication exists. Without one the path
    // is empty, and `unlock` refuses.
    return QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath() + QStringLiteral("/rariv-reader")
        : QString();
}

Outcome unlock(const QByteArray& data, const QList<Candidate>& candidates, const QString& file)
{
    const QString program = helper();
    if (program.isEmpty())
        throw Refused(noCopy);
    // The same count frames the secrets and bounds the index in the answer, so the two can't
    // disagree.
    const int count = int(std::min<qsizetype>(candidates.size(), maxTries));
    QByteArray head = framed(candidates, count);
    const HelperProcess::Result ran = HelperProcess::run(program, {file}, {head, data}, helperSeconds * 1000);
    // Wiped before any result is looked at, so each return and throw below comes after it.
    Crypto::wipe(head);
    if (!ran.started)
        throw Refused(noCopy);
    // A helper that started but gave no output may have left part of a copy behind, so that goes
    // before refusing.
    if (!ran.output) {
        QFile::remove(file);
        throw Refused(noCopy);
    }
    const QByteArray answer = ran.output->trimmed();
    if (answer == "nomatch")
        return Outcome {};
    if (answer == "notlocked")
        throw Refused(notLocked);
    if (answer == "notpdf")
        throw Refused(notPdf);
    // "opened 2" means the third candidate sent, whose title is reported. The index is checked
    // against `count` before it is used on the list.
    if (answer.startsWith("opened ")) {
        bool ok = false;
        const int index = answer.mid(7).toInt(&ok);
        if (ok && index >= 0 && index < count)
            return Outcome::opened(file, candidates.at(index).title);
    }
    // Reached by an unknown answer and by "opened" with a bad index: a copy that can't be tied to
    // an item is removed, not reported.
    QFile::remove(file);
    throw Refused(noCopy);
}

// "/home/me/May:1.PDF" gives "May-1.PDF", as the ending is compared without regard to case.
// "scan.txt", ".pdf" and a path ending in "/" all give "Statement.pdf".
QString copyName(const QString& path)
{
    QString name = path.section(QLatin1Char('/'), -1);
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    if (name.toLower().endsWith(QLatin1String(".pdf")) && !name.startsWith(QLatin1Char('.')))
        return name;
    return QStringLiteral("Statement.pdf");
}

} // namespace VaultStatements
