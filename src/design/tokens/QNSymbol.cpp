/*
 * Resolves symbol names to SVG drawings and renders them in a given colour, weight and size.
 * QNSymbol::image() looks the name up once, and the QNSymbolImage it returns carries the drawing's
 * path from then on. paint() asks pixmap() for a picture at the painter's pixel ratio; pixmap()
 * tries QPixmapCache first and on a miss takes the SVG text from source(), edits its colour and
 * stroke width and renders it. The SVG texts stay in a static hash without a lock, so drawing has
 * to stay on one thread.
 */
#include "design/tokens/QNSymbol.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace {

// One row of the name table. Both pointers refer to string literals, which live as long as the
// program, so nothing here owns or frees memory.
struct Entry {
    const char16_t* name;
    // The folder part picks the outline or filled form, and it need not agree with the name:
    // "building.2.fill" leads to an outline drawing because the row says so. Code that needs the
    // form must read this path, not the ".fill" ending.
    const char16_t* file;
};

// Symbol names as the screens use them, each drawn by one icon of the openly licensed set vendored
// under resources/symbols (outline or filled form).
const Entry table[] = {
    {u"airplane", u"outline/plane"},
    {u"app.badge", u"outline/app-window"},
    {u"app.connected.to.app.below", u"outline/apps"},
    {u"app.connected.to.app.below.fill", u"filled/apps"},
    {u"app.fill", u"filled/app-window"},
    {u"apple.logo", u"outline/brand-apple"},
    {u"arrow.clockwise", u"outline/rotate-clockwise"},
    {u"arrow.down.circle", u"outline/circle-arrow-down"},
    {u"arrow.triangle.2.circlepath", u"outline/refresh"},
    {u"arrow.triangle.merge", u"outline/arrow-merge"},
    {u"arrow.up.forward.app", u"outline/external-link"},
    {u"arrow.uturn.backward", u"outline/arrow-back-up"},
    {u"arrow.uturn.backward.circle.fill", u"outline/arrow-back-up"},
    {u"bag", u"outline/shopping-bag"},
    {u"bitcoinsign.circle.fill", u"filled/coin-bitcoin"},
    {u"bolt", u"outline/bolt"},
    {u"bolt.fill", u"filled/bolt"},
    {u"book.closed", u"outline/book"},
    {u"briefcase", u"outline/briefcase"},
    {u"bubble.left.and.bubble.right", u"outline/messages"},
    {u"building.2", u"outline/building"},
    {u"building.2.fill", u"outline/building"},
    {u"building.columns", u"outline/building-bank"},
    {u"building.columns.fill", u"outline/building-bank"},
    {u"calendar.badge.exclamationmark", u"outline/calendar-exclamation"},
    {u"camera.viewfinder", u"outline/scan"},
    {u"car", u"outline/car"},
    {u"car.fill", u"filled/car"},
    {u"chart.bar.xaxis", u"outline/chart-bar"},
    {u"checkmark", u"outline/check"},
    {u"checkmark.circle", u"outline/circle-check"},
    {u"checkmark.circle.fill", u"filled/circle-check"},
    {u"checkmark.seal", u"outline/rosette-discount-check"},
    {u"checkmark.seal.fill", u"filled/rosette-discount-check"},
    {u"checkmark.shield", u"outline/shield-check"},
    {u"checkmark.shield.fill", u"filled/shield-check"},
    {u"chevron.left.forwardslash.chevron.right", u"outline/code"},
    {u"chevron.right", u"outline/chevron-right"},
    {u"circle", u"outline/circle"},
    {u"circle.dotted", u"outline/circle-dotted"},
    {u"circle.grid.3x3", u"outline/grid-dots"},
    {u"circle.grid.3x3.fill", u"outline/grid-dots"},
    {u"clock", u"outline/clock"},
    {u"clock.arrow.circlepath", u"outline/history"},
    {u"clock.badge.checkmark", u"outline/clock-check"},
    {u"clock.badge.checkmark.fill", u"outline/clock-check"},
    {u"clock.badge.xmark", u"outline/clock-x"},
    {u"creditcard", u"outline/credit-card"},
    {u"creditcard.and.123", u"outline/credit-card-pay"},
    {u"creditcard.fill", u"filled/credit-card"},
    {u"cross.case", u"outline/first-aid-kit"},
    {u"cursorarrow.click.2", u"outline/click"},
    {u"cylinder.split.1x2", u"outline/database"},
    {u"doc", u"outline/file"},
    {u"doc.badge.plus", u"outline/file-plus"},
    {u"doc.fill", u"filled/file"},
    {u"doc.on.doc", u"outline/copy"},
    {u"doc.on.doc.fill", u"filled/copy"},
    {u"doc.richtext.fill", u"filled/file-text"},
    {u"doc.text", u"outline/file-text"},
    {u"doc.text.fill", u"filled/file-text"},
    {u"door.garage.closed", u"outline/building-warehouse"},
    {u"door.left.hand.closed", u"outline/door"},
    {u"envelope", u"outline/mail"},
    {u"envelope.badge.shield.half.filled", u"outline/mail-cog"},
    {u"exclamationmark.shield", u"outline/shield-exclamation"},
    {u"exclamationmark.shield.fill", u"outline/shield-exclamation"},
    {u"exclamationmark.triangle", u"outline/alert-triangle"},
    {u"exclamationmark.triangle.fill", u"filled/alert-triangle"},
    {u"eye", u"outline/eye"},
    {u"eye.fill", u"filled/eye"},
    {u"eye.slash", u"outline/eye-off"},
    {u"eye.slash.fill", u"outline/eye-off"},
    {u"film.fill", u"filled/movie"},
    {u"folder", u"outline/folder"},
    {u"folder.badge.gearshape", u"outline/folder-cog"},
    {u"folder.fill", u"filled/folder"},
    {u"folder.zip", u"outline/file-zip"},
    {u"gearshape", u"outline/settings"},
    {u"gift", u"outline/gift"},
    {u"globe", u"outline/world"},
    {u"graduationcap", u"outline/school"},
    {u"hand.raised", u"outline/hand-stop"},
    {u"heart.text.square", u"outline/heart-rate-monitor"},
    {u"hourglass", u"outline/hourglass"},
    {u"house", u"outline/home-2"},
    {u"house.and.flag", u"outline/home-2"},
    {u"house.fill", u"filled/home"},
    {u"info.circle.fill", u"filled/info-circle"},
    {u"ipad", u"outline/device-ipad"},
    {u"iphone", u"outline/device-mobile"},
    {u"key", u"outline/key"},
    {u"key.fill", u"filled/key"},
    {u"key.horizontal", u"outline/key"},
    {u"key.horizontal.fill", u"filled/key"},
    {u"key.viewfinder", u"outline/scan"},
    {u"lanyardcard", u"outline/id-badge-2"},
    {u"laptopcomputer", u"outline/device-laptop"},
    {u"lifepreserver.fill", u"filled/lifebuoy"},
    {u"light.beacon.max.fill", u"outline/urgent"},
    {u"link", u"outline/link"},
    {u"lock", u"outline/lock"},
    {u"lock.fill", u"filled/lock"},
    {u"lock.open", u"outline/lock-open"},
    {u"lock.open.fill", u"outline/lock-open"},
    {u"lock.shield", u"outline/shield-lock"},
    {u"lock.square.stack.fill", u"filled/lock-square"},
    {u"magnifyingglass", u"outline/search"},
    {u"moon.zzz", u"outline/zzz"},
    {u"network.slash", u"outline/network-off"},
    {u"note.text", u"outline/note"},
    {u"number.square", u"outline/square-number-1"},
    {u"number.square.fill", u"filled/square-number-1"},
    {u"paperplane.fill", u"filled/send"},
    {u"parkingsign.circle.fill", u"filled/parking-circle"},
    {u"person.2", u"outline/users"},
    {u"person.2.fill", u"outline/users"},
    {u"person.3", u"outline/users-group"},
    {u"person.3.fill", u"outline/users-group"},
    {u"person.badge.key", u"outline/user-shield"},
    {u"person.badge.key.fill", u"outline/user-shield"},
    {u"person.badge.shield.checkmark", u"outline/user-check"},
    {u"person.crop.circle", u"outline/user-circle"},
    {u"person.crop.circle.badge.checkmark", u"outline/user-check"},
    {u"person.crop.circle.fill", u"outline/user-circle"},
    {u"person.crop.square", u"outline/user-square"},
    {u"person.text.rectangle", u"outline/id"},
    {u"person.text.rectangle.fill", u"filled/id"},
    {u"photo.fill", u"filled/photo"},
    {u"play.tv", u"outline/device-tv"},
    {u"plus", u"outline/plus"},
    {u"plus.circle", u"outline/circle-plus"},
    {u"plus.circle.fill", u"filled/circle-plus"},
    {u"printer.fill", u"outline/printer"},
    {u"qrcode", u"outline/qrcode"},
    {u"questionmark.circle", u"outline/help-circle"},
    {u"rectangle", u"outline/rectangle"},
    {u"rectangle.on.rectangle", u"outline/box-multiple"},
    {u"rectangle.portrait", u"outline/rectangle-vertical"},
    {u"safari", u"outline/compass"},
    {u"server.rack", u"outline/server"},
    {u"sidebar.left", u"outline/layout-sidebar"},
    {u"sparkle.magnifyingglass", u"outline/zoom-scan"},
    {u"sparkles", u"outline/sparkles"},
    {u"square.and.arrow.down", u"outline/download"},
    {u"square.and.arrow.down.fill", u"filled/download"},
    {u"square.grid.2x2", u"outline/layout-grid"},
    {u"square.grid.2x2.fill", u"filled/layout-grid"},
    {u"square.grid.3x3", u"outline/grid-4x4"},
    {u"square.on.square", u"outline/copy"},
    {u"square.stack.3d.up", u"outline/stack-2"},
    {u"star", u"outline/star"},
    {u"star.circle.fill", u"filled/star"},
    {u"star.fill", u"filled/star"},
    {u"stop.fill", u"filled/player-stop"},
    {u"suitcase", u"outline/briefcase-2"},
    {u"suitcase.fill", u"filled/briefcase-2"},
    {u"tablecells.fill", u"filled/table"},
    {u"terminal.fill", u"filled/terminal-2"},
    {u"text.bubble.fill", u"filled/message"},
    {u"timer", u"outline/alarm"},
    {u"touchid", u"outline/fingerprint"},
    {u"tram", u"outline/train"},
    {u"trash", u"outline/trash"},
    {u"trash.fill", u"filled/trash"},
    {u"trash.square", u"outline/trash"},
    {u"tray", u"outline/inbox"},
    {u"tray.and.arrow.down", u"outline/inbox"},
    {u"tray.and.arrow.down.fill", u"filled/inbox"},
    {u"tray.and.arrow.up.fill", u"filled/inbox"},
    {u"tv.fill", u"filled/device-tv"},
    {u"video.fill", u"filled/video"},
    {u"wand.and.stars", u"outline/wand"},
    {u"waveform", u"outline/wave-sine"},
    {u"wifi", u"outline/wifi"},
    {u"xmark", u"outline/x"},
    {u"xmark.bin", u"outline/trash-x"},
    {u"xmark.circle", u"outline/circle-x"},
    {u"xmark.octagon.fill", u"filled/alert-octagon"},
};

// The table as a hash, built on the first call and constant afterwards, so the reference stays
// valid for later callers. Several names may lead to one drawing, as "key" and "key.horizontal"
// do, but the hash cannot be turned round to find a name from a file.
const QHash<QString, QString>& files()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        // insert() replaces an existing value, so if a name were listed twice the later row would
        // win without any notice.
        for (const Entry& e : table)
            m.insert(QString::fromUtf16(e.name), QString::fromUtf16(e.file));
        return m;
    }();
    return map;
}

// The outline drawings are strokes 2 units wide on a 24-unit grid; heavier weights draw thicker.
QString strokeFor(QFont::Weight weight)
{
    // The tests run from the heaviest weight down and the first match wins: DemiBold (600) fails
    // the Bold test and gets 2.25, while Black (900) stops at the first test with 2.5. Medium
    // gives back the drawings' own width of 2. What is left between Light and Medium, Normal
    // included, ends at 1.75.
    if (weight >= QFont::Bold)
        return QStringLiteral("2.5");
    if (weight >= QFont::DemiBold)
        return QStringLiteral("2.25");
    if (weight >= QFont::Medium)
        return QStringLiteral("2");
    if (weight <= QFont::Light)
        return QStringLiteral("1.5");
    return QStringLiteral("1.75");
}

// Returns the SVG text of a drawing, reading its resource once per path. "outline/plane" is read
// from ":/symbols/outline/plane.svg". The result is a copy by value, so pixmap() can edit its text
// while the cached original keeps its placeholders for the next colour.
QByteArray source(const QString& file)
{
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(file);
    if (it == cache.end()) {
        QFile f(QStringLiteral(":/symbols/%1.svg").arg(file));
        // A drawing that cannot be opened is stored as an empty array too, so a missing resource
        // is tried once and not again on each repaint.
        it = cache.insert(file, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return *it;
}

} // namespace

QPixmap QNSymbolImage::pixmap(const QColor& tint, qreal devicePixelRatio) const
{
    // A symbol is drawn again on every repaint of what holds it; parsing its SVG each time cost
    // more than the rest of the repaint.
    const QString key = QStringLiteral("qn.symbol|%1|%2|%3|%4|%5")
                            .arg(file, QString::number(tint.rgba(), 16), strokeFor(weight))
                            .arg(size)
                            .arg(devicePixelRatio);
    // The key holds what changes the pixels: drawing, tint with its alpha, stroke width, size and
    // pixel ratio. It uses the stroke width rather than the weight, so Bold and Black share a
    // picture, and it leaves out the symbol's name, so names with the same drawing share one as
    // well. Anything new that affects rendering has to join the key, or old pictures would be
    // returned for it.
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QByteArray svg = source(file);
    // A missing drawing gives a null pixmap, which paint() tests for. It is not put in the pixmap
    // cache.
    if (svg.isEmpty())
        return {};
    // The colour is written into the SVG as six hex digits, which have no room for alpha.
    // Transparency is therefore taken off here and put back through the painter's opacity below.
    QColor opaque = tint;
    opaque.setAlpha(255);
    svg.replace("currentColor", opaque.name(QColor::HexRgb).toLatin1());
    // This matches the attribute's exact text, so a drawing that does not contain it renders the
    // same at every weight.
    svg.replace("stroke-width=\"2\"", "stroke-width=\"" + strokeFor(weight).toLatin1() + "\"");
    QSvgRenderer renderer(svg);
    // The side is in device pixels, rounded up so that the picture is not short of detail: size 15
    // at ratio 1.25 is 18.75 and becomes 19. The lower bound of 1 keeps a size of zero from
    // producing a null pixmap.
    const int side = std::max(1, int(std::ceil(size * devicePixelRatio)));
    QPixmap pm(side, side);
    // A new pixmap's contents are undefined, so it must be cleared before the symbol is drawn over
    // it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setOpacity(tint.alphaF());
    renderer.render(&p, QRectF(0, 0, side, side));
    // Painting ends before the pixmap is changed further, copied into the cache and returned.
    p.end();
    // The ratio is set only after rendering, because the render rectangle is in device pixels.
    // With size 15 at ratio 2 the side is 30; had the ratio been set first, the painter would have
    // seen a surface of 15 by 15 units and drawn only the top left quarter of the symbol.
    pm.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pm);
    return pm;
}

void QNSymbolImage::paint(QPainter& painter, const QRectF& rect, const QColor& tint) const
{
    // A painter without a device has no ratio to ask for, so 1 is used.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = pixmap(tint, dpr);
    if (pm.isNull())
        return;
    // The target is in the painter's units and the source in the pixmap's own pixels, so the 19
    // pixels of the example above land in a square of 15 units. In a rect of 20 by 20 at the
    // origin that square starts at (2.5, 2.5). The symbol is neither scaled nor clipped to rect: a
    // larger size reaches over its edges.
    painter.drawPixmap(QRectF(rect.center() - QPointF(size / 2, size / 2), QSizeF(size, size)), pm, QRectF(pm.rect()));
}

namespace QNSymbol {

std::optional<QString> file(const QString& name)
{
    const auto it = files().constFind(name);
    if (it == files().constEnd())
        return std::nullopt;
    return *it;
}

QStringList names()
{
    // A QHash returns its keys in no fixed order; sorting makes the list the same on each run.
    QStringList all = files().keys();
    all.sort();
    return all;
}

// Only the name is checked here, against the table. The drawing itself is first read in pixmap(),
// so a known name whose resource is missing still gives an image, and paint() then draws nothing.
std::optional<QNSymbolImage> image(const QString& name, qreal size, QFont::Weight weight, const QString& label)
{
    const auto f = file(name);
    if (!f)
        return std::nullopt;
    return QNSymbolImage {name, *f, size, weight, label};
}

} // namespace QNSymbol
