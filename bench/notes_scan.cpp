// The folder scan and the notes reader. The scan of a generated tree of 3,000 candidate files
// (notes, .env files and password exports in CSV) runs beside the floor of the same work, a bare
// loop that lists the same tree, keeps the files the scan reads by their names and sizes, and
// reads each and decodes it as UTF-8, alternated in one run; the goal is at most 3 times the
// floor. The reader over 1,000 notes of about 2 KB reports its time per note, and hostile 64 KiB
// bodies report the slowest single read (each must stay well under 100 ms).
#include "Paired.h"
#include "import/VaultNotes.h"
#include "import/VaultScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace {

QByteArray noteText(int i)
{
    QByteArray text = "Accounts " + QByteArray::number(i) + "\n\n";
    text += "Netflix\nuser: ann" + QByteArray::number(i) + "@mail.example\npassword: Hunter" + QByteArray::number(i)
        + "x!\n\n";
    text += "Wi-Fi:\nSSID: Home" + QByteArray::number(i) + "\npassword: letmein" + QByteArray::number(i) + "\n\n";
    text += "Front door:\nPIN: " + QByteArray::number(1000 + i % 9000) + "\n\n";
    while (text.size() < 2000)
        text += "Shopping list: milk, bread, eggs, apples and a note to call the plumber on Tuesday.\n";
    return text;
}

QByteArray envText(int i)
{
    return "OPENAI_API_KEY=sk-proj-" + QByteArray(32, char('a' + i % 26)) + "\nDEBUG=true\nPORT="
        + QByteArray::number(3000 + i) + "\nSTRIPE_SECRET_KEY=sk_live_" + QByteArray(24, char('0' + i % 10)) + "\n";
}

QByteArray csvText(int i)
{
    QByteArray text = "name,url,username,password\n";
    for (int r = 0; r < 10; ++r)
        text += "Site" + QByteArray::number(r) + ",https://site" + QByteArray::number(r) + ".example,user"
            + QByteArray::number(i) + ",Pw-" + QByteArray::number(i * 31 + r) + "-x\n";
    return text;
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// The scan's necessary work by the plainest means: finding the files is part of it, and so is
// telling text from what is not.
qint64 bareScan(const QString& root)
{
    qint64 total = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if ((!VaultScan::readable().contains(info.suffix().toLower()) && !info.fileName().startsWith(u".env"))
            || info.size() >= VaultScan::maxFileBytes)
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(file.readAll());
        if (!utf8.hasError())
            total += text.size();
    }
    return total;
}

void BM_FolderScan(benchmark::State& state)
{
    QTemporaryDir dir;
    for (int i = 0; i < 1000; ++i) {
        const QString folder = dir.filePath(QStringLiteral("project%1/docs").arg(i % 30));
        write(folder + QStringLiteral("/note%1.txt").arg(i), noteText(i));
        write(dir.filePath(QStringLiteral("app%1/.env").arg(i)), envText(i));
        write(folder + QStringLiteral("/export%1.csv").arg(i), csvText(i));
    }
    const QStringList files = VaultScan::candidates({dir.path()});
    if (files.size() != 3000)
        state.SkipWithError("the tree does not give 3,000 candidates");
    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            5, [&] { benchmark::DoNotOptimize(VaultScan::scan(VaultScan::candidates({dir.path()}))); },
            [&] { benchmark::DoNotOptimize(bareScan(dir.path())); });
        bench::row(state, "VaultScan, 3,000 candidate files", pair, 3);
    }
}
BENCHMARK(BM_FolderScan)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NotesRead(benchmark::State& state)
{
    QList<VaultNotes::Note> notes;
    for (int i = 0; i < 1000; ++i)
        notes << VaultNotes::Note {QStringLiteral("Note %1").arg(i), QString::fromUtf8(noteText(i))};
    for (auto _ : state) {
        std::vector<double> rounds;
        for (int r = 0; r < 5; ++r)
            rounds.push_back(bench::secondsOf([&] { benchmark::DoNotOptimize(VaultNotes::read(notes)); }));
        const bench::Spread spread = bench::spreadOf(rounds);
        char text[64];
        std::snprintf(text, sizeof text, "%.1f µs per note", spread.median / 1000 * 1e6);
        state.counters["perNoteUs"] = spread.median / 1000 * 1e6;
        bench::row("VaultNotes::read, 1,000 notes of 2 KB", text, "-", spread.median / 1000 * 1e6, NAN, true);
    }
}
BENCHMARK(BM_NotesRead)->Iterations(1)->Unit(benchmark::kMillisecond);

// Bodies made to cost: many distinct finds, long runs that patterns backtrack through, markup
// without ends.
QList<std::pair<const char*, QString>> hostile()
{
    const qsizetype size = 64 * 1024;
    auto fill = [&](auto piece) {
        QString out;
        for (int i = 0; out.size() < size; ++i)
            out += piece(i);
        return out.left(size);
    };
    return {
        {"distinct PINs", fill([](int i) { return QStringLiteral("pin: %1\n\n").arg(i, 4, 10, QLatin1Char('0')); })},
        {"distinct logins", fill([](int i) { return QStringLiteral("T%1\npassword: pw%2x\n\n").arg(i).arg(i, 6); })},
        {"keys", fill([](int i) { return QStringLiteral("K%1_API_KEY=sk_live_%2\n").arg(i).arg(i, 24, 10, QLatin1Char('0')); })},
        {"at signs", fill([](int i) { return i % 2000 == 1999 ? QStringLiteral("\n") : QStringLiteral("a@"); })},
        {"at signs, then a password", fill([](int i) {
             return i % 1000 == 999 ? QStringLiteral(" : pass1234\n") : QStringLiteral("a@");
         })},
        {"dots", fill([](int i) { return i % 2000 == 1999 ? QStringLiteral("\n") : QStringLiteral("a."); })},
        {"digits", fill([](int i) { return i % 800 == 799 ? QStringLiteral("\n") : QStringLiteral("1234 "); })},
        {"open tags", QString(size, u'<')},
        {"ampersands", QString(size, u'&')},
        {"one long line", fill([](int) { return QStringLiteral("a@b.c / "); })},
        {"code lines", fill([](int i) { return QStringLiteral("%1. abcd-ef%2\n").arg(i % 99).arg(i % 1000, 3); })},
        {"colons", fill([](int) { return QString(30, u'a') + QStringLiteral(":\n"); })},
    };
}

void BM_NotesHostile(benchmark::State& state)
{
    const auto bodies = hostile();
    for (auto _ : state) {
        double slowest = 0;
        const char* which = "";
        for (const auto& [name, body] : bodies) {
            // RARIV_HOSTILE=<part of a name> measures only those bodies (for a profiler).
            if (qEnvironmentVariableIsSet("RARIV_HOSTILE")
                && !QString::fromUtf8(name).contains(qEnvironmentVariable("RARIV_HOSTILE")))
                continue;
            std::vector<double> rounds;
            for (int r = 0; r < 3; ++r)
                rounds.push_back(bench::secondsOf([&] { benchmark::DoNotOptimize(VaultNotes::read(QStringLiteral("t"), body)); }));
            const double median = bench::spreadOf(rounds).median;
            std::printf("hostile %-28s %.1f ms\n", name, median * 1e3);
            if (median > slowest) {
                slowest = median;
                which = name;
            }
        }
        char text[96];
        std::snprintf(text, sizeof text, "%.1f ms (%s)", slowest * 1e3, which);
        state.counters["slowestMs"] = slowest * 1e3;
        bench::row("VaultNotes::read, slowest hostile 64 KiB body", text, "100 ms", slowest / 0.1, 1, true);
    }
}
BENCHMARK(BM_NotesHostile)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
