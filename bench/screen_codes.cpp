// Reading the QR code off a monitor's picture (1920 by 1080, one setup code on a grey desktop)
// through the reader helper against ZXing called on the same pixels in this process, as the screen
// scan read them before it moved to the helper. The helper is started for each picture, as a scan
// does; what it adds (a process, the picture in grey over a pipe) must stay under 150 ms, since a
// person presses the scan and waits for it.
#include "BuildPath.h"
#include "Paired.h"
#include "platform_gui/screen/ScreenQR.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <qrencode.h>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace {

const QString setup = QStringLiteral("otpauth://totp/Google:sam@example.org?secret=JBSWY3DPEHPK3PXP&issuer=Google");

QImage monitor()
{
    const QByteArray text = setup.toUtf8();
    QRcode* code = QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M);
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(QColor(70, 74, 80));
    QPainter painter(&screen);
    const int scale = 4, quiet = 4, side = (code->width + 2 * quiet) * scale;
    painter.fillRect(600, 300, side, side, Qt::white);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect(600 + (x + quiet) * scale, 300 + (y + quiet) * scale, scale, scale, Qt::black);
    QRcode_free(code);
    return screen;
}

// The way the scan read codes before: ZXing on the monitor's own pixels, in this process.
QStringList bare(const QImage& picture)
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::ImageView view(picture.constBits(), picture.width(), picture.height(), ZXing::ImageFormat::BGRX,
        int(picture.bytesPerLine()));
    QStringList found;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints))
        if (result.isValid())
            found.append(QString::fromStdString(result.text()));
    return found;
}

void BM_ScreenCodes(benchmark::State& state)
{
    int argc = 1;
    char name[] = "bench_screen_codes";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    ScreenQR::setHelper(QString::fromStdString(buildProgram(RARIV_READER)));
    const QImage picture = monitor();
    if (ScreenQR::codes(picture) != QStringList {setup} || bare(picture) != QStringList {setup}) {
        state.SkipWithError("the code was not read");
        return;
    }
    for (auto _ : state) {
        const bench::Pair pair = bench::paired(
            12, [&] { benchmark::DoNotOptimize(ScreenQR::codes(picture)); },
            [&] { benchmark::DoNotOptimize(bare(picture)); });
        const double added = (pair.project.median - pair.bare.median) * 1e3;
        state.counters["projectMs"] = pair.project.median * 1e3;
        state.counters["bareMs"] = pair.bare.median * 1e3;
        state.counters["addedMs"] = added;
        bench::row("monitor picture 1920x1080: reader helper / ZXing in process (ms added)",
            bench::milliseconds(pair.project), bench::milliseconds(pair.bare), added, 150, true);
    }
}

} // namespace

BENCHMARK(BM_ScreenCodes)->Iterations(1)->Unit(benchmark::kMillisecond);
