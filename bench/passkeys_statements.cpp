// Passkeys and statements against their bare floors in one process: making a credential (keys
// are drawn until the compact form comes up) against one P-256 key, signing an assertion against
// one bare signature, and opening a locked 300-page statement with ten candidates, the right one
// last (decoded by the helper process), against qpdf opening it with the right password and
// writing the copy once in process.
#include "BuildPath.h"
#include "Paired.h"
#include "bridge/commands/VaultPasskey.h"
#include "bridge/commands/VaultStatements.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Keys.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// Must stand before the qpdf headers, which read it: at 4 they drop PointerHolder, leaving
// std::shared_ptr for the buffer lockedPdf takes.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

const QByteArray clientHash = Crypto::sha256("client data");

// Builds the statement in memory, with the given password as the user password and "owner" as the
// owner password. Either one opens the file.
QByteArray lockedPdf(int pages, const char* password)
{
    QPDF made;
    made.emptyPDF();
    QPDFPageDocumentHelper doc(made);
    for (int i = 0; i < pages; ++i) {
        QPDFObjectHandle page = made.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>"));
        // Every page gets a stream of its own, so 300 pages give 300 streams to decrypt one by
        // one; a shared stream would make the work much smaller.
        QPDFObjectHandle content = QPDFObjectHandle::newStream(&made,
            "BT /F1 12 Tf 72 720 Td (Statement line, page with figures 1234.56) Tj ET");
        page.replaceKey("/Contents", content);
        doc.addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(made);
    writer.setOutputMemory();
    // R6 is AES-256 with a deliberately slow password hash, so a wrong password costs real time as
    // well. The output and encryption settings must both be made before write().
    writer.setR6EncryptionParameters(password, "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    // The QByteArray copies the bytes, so the result outlives the writer and its buffer.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

void BM_MakePasskey(benchmark::State& state)
{
    for (auto _ : state) {
        // Each side runs many times inside this one call, which is why the benchmark itself is
        // registered with a single iteration.
        const bench::Pair pair = bench::paired(
            200,
            [] {
                benchmark::DoNotOptimize(VaultPasskey::make(
                    QStringLiteral("example.com"), QStringLiteral("ana"), "user", clientHash, 1));
            },
            [] { benchmark::DoNotOptimize(Crypto::P256::generate()); });
        bench::row(state, "passkey: make a credential / one P-256 key", pair, 4);
    }
}
BENCHMARK(BM_MakePasskey)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SignAssertion(benchmark::State& state)
{
    const VaultPasskey passkey
        = VaultPasskey::make(QStringLiteral("example.com"), QStringLiteral("ana"), "user", clientHash, 1).passkey;
    // An assertion signs the authenticator data followed by the client hash. Joining them once,
    // ahead of the timing, leaves the bare side with the signature alone.
    const QByteArray message = passkey.authenticatorData(false) + clientHash;
    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            400, [&] { benchmark::DoNotOptimize(passkey.assertion(clientHash)); },
            [&] { benchmark::DoNotOptimize(Crypto::P256::sign(passkey.privateKey.view(), message)); });
        bench::row(state, "passkey: sign an assertion / one bare signature", pair, 1.5);
    }
}
BENCHMARK(BM_SignAssertion)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenStatement(benchmark::State& state)
{
    const QByteArray data = lockedPdf(300, "right-pw");
    QList<VaultStatements::Candidate> candidates;
    for (int i = 0; i < VaultStatements::maxTries; ++i) {
        VaultStatements::Candidate c;
        c.title = QStringLiteral("Item %1").arg(i);
        // With maxTries at ten, i = 0 to 8 get a wrong password and i = 9 the right one, the worst
        // case for a search in order.
        c.secret = Crypto::SecretBytes(i + 1 == VaultStatements::maxTries ? QByteArray("right-pw") : QByteArray("wrong"));
        candidates.append(c);
    }
    VaultStatements::setHelper(QString::fromStdString(buildProgram(RARIV_PDF_UNLOCK)));
    QTemporaryDir dir;
    // Both sides raise this one counter, so each run writes to a new path and none replaces an
    // earlier copy.
    int n = 0;
    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            6,
            [&] {
                benchmark::DoNotOptimize(
                    VaultStatements::unlock(data, candidates, dir.filePath(QStringLiteral("p%1.pdf").arg(++n))));
            },
            [&] {
                QPDF pdf;
                // qpdf reads from this memory without copying it, so data must outlive pdf.
                pdf.processMemoryFile("bare", data.constData(), size_t(data.size()), "right-pw");
                QPDFWriter writer(pdf, QFile::encodeName(dir.filePath(QStringLiteral("b%1.pdf").arg(++n))).constData());
                // The writer keeps the source's encryption by default; turning that off makes the
                // bare copy an unlocked one.
                writer.setPreserveEncryption(false);
                writer.write();
            });
        // NAN stands where the other rows pass their limit: this ratio is reported without a goal.
        bench::row(state, "statement: ten tries, right one last, 300 pages / bare open and write", pair, NAN);
    }
}
BENCHMARK(BM_OpenStatement)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
