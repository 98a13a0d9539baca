#pragma once
// Letting a widget test's views settle, and writing pictures of them: into "pictures" below the
// pictures folder when the tests run from the build (RARIV_PICTURES or RARIV_BUILD set, see
// Folders.h), else into a temporary folder.
// Every picture is checked to be written and not blank, and is put through the view check.
#include "support/Folders.h"
#include "text/QNLanguage.h"
#include "text/VaultL.h"
#include "design/tokens/QNColor.h"
#include "design/motion/QNLayer.h"
#include "design/motion/QNMotion.h"
#include "platform/Appearance.h"
#include "support/ViewCheck.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace test {

inline void settle(int ms = 30)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The folder pictures go to (`sub` below it), made if missing.
inline QString pictureFolder(const QString& sub = {})
{
    QString base = test::fromTheBuild() ? test::picturesRoot() : QString();
    if (base.isEmpty()) {
        static QTemporaryDir scratch;
        base = scratch.path();
    }
    const QString folder = base + QStringLiteral("/pictures") + (sub.isEmpty() ? QString() : QLatin1Char('/') + sub);
    QDir().mkpath(folder);
    return folder;
}

// Whether an image holds more than one colour: a picture of one flat colour shows nothing.
inline bool drawsSomething(const QImage& image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = argb.pixel(0, 0);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (line[x] != first)
                return true;
    }
    return false;
}

// Whether a view under `window` still plays an animation that ends (a row sliding or fading in),
// or waits to start one: a picture taken then shows its colours half-faded, which no person sees
// for long. Endless animations (a spinner, a shimmer) do not count.
inline bool stillMoving(QWidget* window)
{
    const auto moving = [](const QNLayer* layer) {
        for (const QString& key : layer->animationKeys()) {
            const QNAnimation* a = layer->animation(key);
            if (a && !a->isDone() && std::isfinite(a->repeatCount))
                return true;
        }
        return false;
    };
    if (const QNLayer* own = QNLayer::of(window); own && moving(own))
        return true;
    for (const QWidget* w : window->findChildren<QWidget*>())
        if (const QNLayer* layer = QNLayer::of(w); layer && w->isVisible() && moving(layer))
            return true;
    // A colour fade or a sliding pill runs as a plain Qt animation (a layer's own are judged
    // above: a sublayer's, such as a success mark's hold and exit, leave the view at rest); a
    // count-up runs on the motion kit's named timers.
    for (const QAbstractAnimation* a : window->findChildren<QAbstractAnimation*>())
        if (!qobject_cast<const QNAnimation*>(a) && a->state() == QAbstractAnimation::Running && a->loopCount() >= 0)
            return true;
    return QNMotion::isCounting(window);
}

// Pumps events until the views under `window` are still: no finite animation running or about to
// start, posted events and layouts done, and `ready` (an answer, a logo fetched off the GUI thread)
// true, on a few passes in a row. Fails the test when that takes longer than `boundMs`: a picture
// of a view half drawn is worse than none.
inline void settleStill(QWidget* window, const QString& name, const std::function<bool()>& ready = {},
    int boundMs = 15000)
{
    QDeadlineTimer deadline(boundMs);
    // Three quiet passes a frame apart: a zero-time timer or a posted event may start motion.
    for (int quiet = 0; quiet < 3;) {
        settle(16);
        QApplication::sendPostedEvents();
        const bool still = (!ready || ready()) && !stillMoving(window);
        quiet = still ? quiet + 1 : 0;
        if (!still && deadline.hasExpired()) {
            ADD_FAILURE() << "the views of the picture " << name.toStdString() << " were not still after "
                          << boundMs << " ms";
            return;
        }
    }
}

struct PictureOptions {
    // What the view waits for besides its motion (an answer from a server, a fetched logo).
    std::function<bool()> ready;
    // A folder below "pictures".
    QString folder;
    // The drawn view goes through checkView with these options, and each finding fails the test.
    ViewCheck check;
};

// Draws `window` into <pictures>/<name>.png once its views are still, and fails the test when the
// file is missing, the picture is blank or the view check finds a fault.
inline void picture(QWidget* window, const QString& name, const PictureOptions& options = {})
{
    settleStill(window, name, options.ready);
    const QString file = QDir(pictureFolder(options.folder)).filePath(name + QStringLiteral(".png"));
    QFile::remove(file);
    const QImage image = window->grab().toImage();
    EXPECT_TRUE(drawsSomething(image)) << "the picture " << name.toStdString() << " is blank";
    EXPECT_TRUE(image.save(file)) << "the picture " << name.toStdString() << " was not written";
    EXPECT_GT(QFileInfo(file).size(), 0) << file.toStdString();
    const QStringList findings = checkView(window, options.check);
    EXPECT_TRUE(findings.isEmpty()) << "in the picture " << name.toStdString() << ":\n  "
                                    << findings.join(QStringLiteral("\n  ")).toStdString();
}

// Shorthand for a picture whose view check takes `check`.
inline void checkedPicture(QWidget* window, const QString& name, ViewCheck check = {})
{
    PictureOptions options;
    options.check = std::move(check);
    picture(window, name, options);
}

// The main window, its panes and the sheets over it are drawn dark whatever the application's
// look: the application takes `look` and the window the dark look its controller gives it. Undo
// with appLookForTesting(std::nullopt).
inline void appLookForTesting(std::optional<QNLook> look)
{
    if (look)
        Appearance::shared().setForced(*look == QNLook::dark ? Appearance::Scheme::dark : Appearance::Scheme::light);
    else
        Appearance::shared().setForced(std::nullopt);
}
inline void asMainWindow(QWidget* window, QNLook appLook)
{
    appLookForTesting(appLook);
    QN::setLook(window, QNLook::dark);
}

// Runs `body` in English and Arabic, each in the dark and the light look, with the pictures' name
// suffix ("-en-dark"); the language is the interface's during the body and is restored after. In
// Arabic the numbers are shaped as the application shapes them.
inline void inEachLanguageAndLook(const std::function<void(bool arabic, QNLook look, const QString& suffix)>& body)
{
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        VaultL::setShape(arabic ? VaultL::Shape(&QNLanguage::digits) : VaultL::Shape());
        for (const QNLook look : {QNLook::dark, QNLook::light})
            body(arabic, look,
                QStringLiteral("-%1-%2").arg(arabic ? QStringLiteral("ar") : QStringLiteral("en"),
                    look == QNLook::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    appLookForTesting(std::nullopt);
    VaultL::setShape({});
    VaultL::setArabicForTesting(std::nullopt);
}

} // namespace test
