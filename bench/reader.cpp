// Recognising a card picture of 1600 by 1000 through the reader helper against a bare Tesseract
// call on the same pixels in this process, with the same settings and one thread each.
//
// The goal row is a reading as the application makes it once the helper is up (it starts when a
// way to a picture opens): the picture sent as grey PGM to the child the helper forked and warmed
// ahead, decoded and recognised there, the lines sent back as JSON. Its bare side recognises with models loaded once, as
// the helper keeps them; what the helper adds must stay under 150 ms. A second row, without a
// goal, is a reading that has to start the helper and load the models first, against a bare call
// that loads them too: what every reading cost when each started a helper of its own. A third, also
// without a goal, reads two pictures straight after each other, the second before its child has
// warmed. A fourth reads the card held at a slant, which the helper turns level first, against a
// bare call on the same card lying level: the straightening must add under 150 ms.
#include "BuildPath.h"
#include "Paired.h"
#include "wallet/CardReader.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <benchmark/benchmark.h>
#include <memory>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace {

QImage cardPicture()
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xF0, 0xEA));
    QPainter p(&image);
    p.setPen(Qt::black);
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(56);
    p.setFont(font);
    p.drawText(QPoint(110, 170), QStringLiteral("Northern Bank"));
    QFont mono(QStringLiteral("Noto Sans Mono"));
    mono.setPixelSize(84);
    p.setFont(mono);
    p.drawText(QPoint(110, 560), QStringLiteral("4242 4242 4242 4242"));
    p.setFont(font);
    p.drawText(QPoint(110, 720), QStringLiteral("VALID THRU 09/31"));
    p.drawText(QPoint(110, 860), QStringLiteral("JANE M DOE"));
    return image;
}

// The same card on a table, held at a slant as a hand-held photo shows it, or level.
QImage onTable(double tilt)
{
    const QImage card = cardPicture();
    QImage image(1800, 1300, QImage::Format_RGB32);
    image.fill(QColor(0x8A, 0x72, 0x58));
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(900, 650);
    p.rotate(tilt);
    p.drawImage(QPoint(-800, -500), card);
    return image;
}

void load(tesseract::TessBaseAPI& api)
{
    std::vector<std::string> names {"load_system_dawg", "load_freq_dawg"};
    std::vector<std::string> values {"0", "0"};
    api.Init(nullptr, "eng+ara", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false);
    api.SetPageSegMode(tesseract::PSM_AUTO);
}

// What the helper does after decoding, in this process, with models loaded.
QStringList bare(tesseract::TessBaseAPI& api, const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api.SetSourceResolution(300);
    api.Recognize(nullptr);
    QStringList lines;
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it && !it->Empty(tesseract::RIL_TEXTLINE))
        do {
            const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (text)
                lines.append(QString::fromUtf8(text.get()).trimmed());
        } while (it->Next(tesseract::RIL_TEXTLINE));
    return lines;
}

// OpenMP reads its thread limit when it loads, before main: the benchmark starts itself again
// with one thread, as the application starts the helper.
void oneThread()
{
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    if (limit && std::string(limit) == "1")
        return;
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(cmdline, word, '\0');)
        words.push_back(word);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::execv("/proc/self/exe", argv.data());
}

void BM_RecogniseCard(benchmark::State& state)
{
    CardReader::setHelper(QString::fromStdString(buildProgram(RARIV_READER)));
    const QImage picture = cardPicture();
    tesseract::TessBaseAPI loaded;
    load(loaded);
    if (CardReader::readNow({{}, picture}).lines != bare(loaded, picture))
        state.SkipWithError("the helper and the bare call read different lines");
    const QImage slanted = onTable(6);
    const QImage level = onTable(0);
    if (!CardReader::readNow({{}, slanted}).lines.contains(QStringLiteral("4242 4242 4242 4242")))
        state.SkipWithError("the helper did not read the slanted card's number");
    for (auto _ : state) {
        // A person takes a second or more between opening the scan menu and handing over a picture,
        // or between two pictures: the helper's next child is ready by then.
        const bench::Pair warm = bench::paired(
            8, [&] { benchmark::DoNotOptimize(CardReader::readNow({{}, picture})); },
            [&] { benchmark::DoNotOptimize(bare(loaded, picture)); }, [] { QThread::msleep(1500); });
        const double added = (warm.project.median - warm.bare.median) * 1e3;
        state.counters["addedMs"] = added;
        bench::row("card picture 1600x1000: running helper / bare Tesseract (ms added)",
            bench::milliseconds(warm.project), bench::milliseconds(warm.bare), added, 150, true);

        // A hand-held photo: the helper turns it level before reading. Its bare side reads the same
        // card lying level on the same table (tilted pixels it would misread, and faster for
        // reading less): what the straightening adds to a reading.
        const bench::Pair tilted = bench::paired(
            8, [&] { benchmark::DoNotOptimize(CardReader::readNow({{}, slanted})); },
            [&] { benchmark::DoNotOptimize(bare(loaded, level)); }, [] { QThread::msleep(1500); });
        const double straightening = (tilted.project.median - tilted.bare.median) * 1e3;
        state.counters["straighteningMs"] = straightening;
        bench::row("card photo 1800x1300 held at 6°: helper straightening / bare Tesseract (ms added)",
            bench::milliseconds(tilted.project), bench::milliseconds(tilted.bare), straightening, 150, true);

        // Two pictures chosen together (front and back) are read one straight after the other.
        const bench::Pair twice = bench::paired(
            4,
            [&] {
                benchmark::DoNotOptimize(CardReader::readNow({{}, picture}));
                benchmark::DoNotOptimize(CardReader::readNow({{}, picture}));
            },
            [&] {
                benchmark::DoNotOptimize(bare(loaded, picture));
                benchmark::DoNotOptimize(bare(loaded, picture));
            },
            [] { QThread::msleep(1500); });
        bench::row("card picture 1600x1000, front and back at once: helper / bare Tesseract (ms added)",
            bench::milliseconds(twice.project), bench::milliseconds(twice.bare),
            (twice.project.median - twice.bare.median) * 1e3, std::nan(""), true);

        const bench::Pair cold = bench::paired(
            4,
            [&] {
                CardReader::stop();
                benchmark::DoNotOptimize(CardReader::readNow({{}, picture}));
            },
            [&] {
                tesseract::TessBaseAPI fresh;
                load(fresh);
                benchmark::DoNotOptimize(bare(fresh, picture));
            });
        const double coldAdded = (cold.project.median - cold.bare.median) * 1e3;
        state.counters["coldAddedMs"] = coldAdded;
        bench::row("card picture 1600x1000: helper started for the reading / bare with loading (ms added)",
            bench::milliseconds(cold.project), bench::milliseconds(cold.bare), coldAdded, std::nan(""), true);
    }
    CardReader::stop();
}
BENCHMARK(BM_RecogniseCard)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    oneThread();
    // Drawing the card needs no screen: offscreen unless a platform is named, as on the desktop.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
