#include "bridge/commands/VaultStatements.h"

#include "platform/files/SafeRead.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

// qpdf's own smart pointers only, never its old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

namespace VaultStatements {

namespace {

const QString notPdf = QStringLiteral("That isn't a PDF.");
const QString notLocked = QStringLiteral("That PDF isn't locked.");
const QString noCopy = QStringLiteral("Couldn't make the unlocked copy.");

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

// The document opened with a password, warnings kept off standard error; throws what qpdf throws.
std::unique_ptr<QPDF> open(const QByteArray& data, const char* password)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile("statement", data.constData(), size_t(data.size()), password);
    return pdf;
}

bool isPasswordProblem(const QPDFExc& e)
{
    return e.getErrorCode() == qpdf_e_password;
}

// A NUL-terminated copy for qpdf, wiped when it goes.
Crypto::SecretBytes terminated(const Crypto::SecretBytes& secret)
{
    Crypto::SecretBytes z(secret.size() + 1);
    std::copy(secret.data(), secret.data() + secret.size(), z.data());
    return z;
}

// The forms a secret is tried in, each NUL-terminated and wiped when it goes: its UTF-8 (what
// AES-256 documents use), and for text beyond ASCII also its PDFDocEncoding, which older
// encryption compares byte by byte.
std::vector<Crypto::SecretBytes> passwordForms(const Crypto::SecretBytes& secret)
{
    std::vector<Crypto::SecretBytes> forms;
    forms.push_back(terminated(secret));
    const QByteArrayView utf8 = secret.view();
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (unsigned char)c < 0x80; }))
        return forms;
    std::string in(utf8.data(), size_t(utf8.size()));
    std::string pdfDoc;
    if (QUtil::utf8_to_pdf_doc(in, pdfDoc) && pdfDoc != in)
        forms.push_back(terminated(Crypto::SecretBytes(QByteArrayView(pdfDoc.data(), qsizetype(pdfDoc.size())))));
    Crypto::wipe(in.data(), qsizetype(in.size()));
    Crypto::wipe(pdfDoc.data(), qsizetype(pdfDoc.size()));
    return forms;
}

// Writes the opened document without encryption to a new 0600 file; false on any failure.
bool writeCopy(QPDF& pdf, const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        ::close(fd);
        return false;
    }
    try {
        QPDFWriter writer(pdf, "unlocked statement", stream, true);
        writer.setPreserveEncryption(false);
        writer.write();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The copy reads back unencrypted with every page.
bool wholeCopy(const QString& file, size_t pages)
{
    try {
        QPDF copy;
        copy.setSuppressWarnings(true);
        copy.processFile(QFile::encodeName(file).constData());
        return !copy.isEncrypted() && copy.getAllPages().size() == pages;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

QByteArray read(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        throw Refused(QStringLiteral("Give the statement's full path."));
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
    for (auto& [rank, candidate] : ranked) {
        if (best.size() == maxTries)
            break;
        best.append(std::move(candidate));
    }
    return best;
}

Outcome unlock(const QByteArray& data, const QList<Candidate>& candidates, const QString& file)
{
    size_t pages = 0;
    try {
        open(data, "");
        // It opened without a password: nothing to unlock (an owner password alone locks nothing).
        throw Refused(notLocked);
    } catch (const QPDFExc& e) {
        if (!isPasswordProblem(e))
            throw Refused(notPdf);
    } catch (const Refused&) {
        throw;
    } catch (const std::exception&) {
        throw Refused(notPdf);
    }

    for (int i = 0; i < candidates.size() && i < maxTries; ++i) {
        std::unique_ptr<QPDF> pdf;
        for (const Crypto::SecretBytes& form : passwordForms(candidates.at(i).secret)) {
            try {
                pdf = open(data, reinterpret_cast<const char*>(form.data()));
                break;
            } catch (const std::exception&) {
            }
        }
        if (!pdf)
            continue;
        try {
            pages = pdf->getAllPages().size();
        } catch (const std::exception&) {
            throw Refused(noCopy);
        }
        if (writeCopy(*pdf, file) && wholeCopy(file, pages))
            return Outcome::opened(file, candidates.at(i).title);
        QFile::remove(file);
        throw Refused(noCopy);
    }
    return Outcome {};
}

QString copyName(const QString& path)
{
    QString name = path.section(QLatin1Char('/'), -1);
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    if (name.toLower().endsWith(QLatin1String(".pdf")) && !name.startsWith(QLatin1Char('.')))
        return name;
    return QStringLiteral("Statement.pdf");
}

} // namespace VaultStatements
