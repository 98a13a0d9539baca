/*
 * Paints square pictures for brands, banks, symbols, initials and records, all through one helper
 * that sets up a transparent picture and hands a painter to the caller's drawing code. A record
 * goes from forRecord to picture to tile, which tries the record's mark first and a site icon
 * second; forRecord adds initials as the last resort. Bare hosts are turned into a login record
 * and take the same path. brand and letters share one store of finished pictures, while badges,
 * symbol tiles and plated site icons are painted again on each call. The store has no lock, so
 * these functions must stay on one thread.
 */
#include "detail/Logo.h"

#include "app/views/InitialTile.h"
#include "core/sites/VaultLogos.h"
#include "core/logins/VaultSaveLogin.h"
#include "core/sites/VaultSites.h"
#include "text/VaultTime.h"
#include "design/tokens/QNColor.h"
#include "design/tokens/QNSymbol.h"
#include "design/tokens/QNType.h"
#include "detail/SiteIcons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <cmath>

namespace Logo {

namespace {

// Pictures are drawn at this many pixels per point, sharp on high-density screens and when a
// caller shows them larger than asked.
constexpr qreal pixelsPerPoint = 2;

// Holds two families of keys, a brand's name with its side and "letters:" with initials, side and
// look. Nothing here removes an entry, so each new combination adds a picture. Callers return
// copies, which share their pixels.
QHash<QString, QPixmap>& cache()
{
    static QHash<QString, QPixmap> kept;
    return kept;
}

QString sideText(qreal side)
{
    // Whole sides get one decimal and others two: 26 gives "26.0" and 22.5 gives "22.50". Sides
    // that round to the same hundredth share a key.
    return QString::number(side, 'f', side == std::floor(side) ? 1 : 2);
}

template <typename Draw> QPixmap drawn(qreal side, Draw draw)
{
    // Rounded up so a fractional side isn't cut off: 22.3 points need 44.6 pixels and get 45. The
    // minimum of 1 keeps a side of zero from making a null picture, which can't be painted on.
    const int pixels = std::max(1, int(std::ceil(side * pixelsPerPoint)));
    QPixmap picture(pixels, pixels);
    // Set before the painter starts, so the drawing code works in points from 0 to side and never
    // sees the doubled pixels.
    picture.setDevicePixelRatio(pixelsPerPoint);
    // A new pixmap's contents are undefined, so it must be cleared before anything is blended onto
    // it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    draw(painter, QRectF(0, 0, side, side));
    return picture;
}

// Sizes here are in the picture's own units; a font's points are turned into them by the
// device's resolution, which for a picture is not one point a unit.
qreal inPoints(const QPainter& painter, qreal units)
{
    // For example, 16 units at 96 dots per inch become a font of 12 points.
    return units * 72.0 / painter.device()->logicalDpiY();
}

QPainterPath rounded(const QRectF& rect, qreal corner)
{
    QPainterPath path;
    path.addRoundedRect(rect, corner, corner);
    return path;
}

void plate(QPainter& painter, const QRectF& rect)
{
    // The one-unit outline is centred on the path, so moving the path in by half a unit keeps the
    // whole line inside the picture. The colours are fixed, which is why a brand's key carries no
    // look.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.08), 1));
    painter.setBrush(QColor::fromRgbF(0.97, 0.97, 0.98));
    painter.drawPath(rounded(inner, radius(rect.width())));
}

void tile(QPainter& painter, const QRectF& rect)
{
    painter.setPen(Qt::NoPen);
    // The colour is resolved while painting and then frozen in the pixels. A tile that is kept
    // therefore needs the look in its key, as letters does.
    painter.setBrush(QN::hover().resolved());
    painter.drawPath(rounded(rect, radius(rect.width())));
}

// A one-colour copy: the colour wherever the source is opaque.
QImage tinted(const QImage& source, const QColor& colour)
{
    QImage copy = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&copy);
    // This mode keeps the destination's alpha, so half-covered edge pixels stay half covered and
    // the outline remains smooth. Painting detaches the copy, leaving the source as it was.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(copy.rect(), colour);
    return copy;
}

// The brand's file rendered at the box it will fill, or none when it is missing or unreadable.
std::optional<QPixmap> brandLogo(const QString& name, const QString& file, qreal side)
{
    QFile svg(QStringLiteral(":/Logos/%1.svg").arg(file));
    if (!svg.open(QIODevice::ReadOnly))
        return std::nullopt;
    QSvgRenderer renderer(svg.readAll());
    const QSizeF size = renderer.defaultSize();
    // The sizes are divisors below, so a drawing without a usable default size is turned down
    // here.
    if (!renderer.isValid() || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    // Wide logos get a larger box, since their height would otherwise shrink too far. A 100 by 50
    // logo at side 50 has a ratio of 2, so its box is 36, its scale 0.36 and its shown size 36 by
    // 18 points, rendered as 72 by 36 pixels.
    const qreal box = (size.width() > 1.6 * size.height() ? 0.72 : 0.58) * side;
    const qreal scale = std::min(box / size.width(), box / size.height());
    const QSizeF shown = size * scale;
    QImage art(QSize(std::max(1, int(std::ceil(shown.width() * pixelsPerPoint))),
                   std::max(1, int(std::ceil(shown.height() * pixelsPerPoint)))),
        QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is tinted or drawn elsewhere.
        QPainter painter(&art);
        renderer.render(&painter, QRectF(QPointF(), art.size()));
    }
    if (name == QLatin1String("LastPass"))
        art = tinted(art, QColor(211, 45, 39));
    QPixmap picture = drawn(side, [&](QPainter& painter, const QRectF& rect) {
        plate(painter, rect);
        // The image carries no pixel ratio of its own, so the target rectangle, centred and in
        // points, sets its size.
        painter.drawImage(QRectF(rect.center() - QPointF(shown.width(), shown.height()) / 2, shown), art);
    });
    return picture;
}

QString lookKey()
{
    return QN::drawingLook() == QNLook::dark ? QStringLiteral(":dark") : QStringLiteral(":light");
}

QPixmap siteTile(const QPixmap& icon, qreal side)
{
    return drawn(side, [&](QPainter& painter, const QRectF& rect) {
        plate(painter, rect);
        // 18 percent on each edge leaves 64 percent for the icon: at side 50 the inset is 9 and
        // the icon 32 points. The icon is stretched to that square, whatever its own proportions.
        const qreal inset = 0.18 * side;
        painter.drawPixmap(rect.adjusted(inset, inset, -inset, -inset), icon, icon.rect());
    });
}

} // namespace

qreal radius(qreal width)
{
    if (width >= 44)
        return 12;
    if (width >= 30)
        return QNRadius::control;
    // The cap takes over just below 26: a width of 20 gives 5.4, while 26 would give 7.02 and gets
    // 7.
    return std::min(0.27 * width, 7.0);
}

qreal badgeTextSize(const QString& text, qreal side)
{
    // Longer texts get smaller type to fit the badge: at side 50, one character is 25 units high,
    // two or three are 16, and four or more are 13. The text itself is never shortened.
    if (text.size() < 2)
        return 0.5 * side;
    if (text.size() <= 3)
        return 0.32 * side;
    return 0.26 * side;
}

QColor badgeTextColour(quint32 rgb)
{
    const int red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
    // Green counts most and blue least, as in perceived brightness. 0xFFCC00 comes to about 197
    // and gets black text; 0x0055A4 comes to about 68 and gets white.
    return 0.3 * red + 0.59 * green + 0.11 * blue > 160 ? QColor(Qt::black) : QColor(Qt::white);
}

QPixmap brand(const QString& name, qreal side)
{
    // A file wins over a badge, and the badge is asked for only when the name has no file. A name
    // with neither misses the store as well and ends as initials.
    const std::optional<QString> file = VaultLogos::file(name);
    if (!file)
        if (std::optional<VaultBanks::Bank> found = VaultLogos::badge(name))
            return bank(*found, side);
    const QString key = name + u'@' + sideText(side);
    if (auto kept = cache().constFind(key); kept != cache().constEnd())
        return *kept;
    if (file)
        if (std::optional<QPixmap> logo = brandLogo(name, *file, side)) {
            cache().insert(key, *logo);
            return *logo;
        }
    // Nothing is kept under the brand's key, so a file that appears later is still found.
    return letters(name, side, false);
}

QPixmap bank(const VaultBanks::Bank& bank, qreal side)
{
    return drawn(side, [&](QPainter& painter, const QRectF& rect) {
        const quint32 rgb = bank.colour;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        painter.drawPath(rounded(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius(side)));
        // The size of 1 is only a placeholder; the real one depends on the painter's resolution
        // and is set next.
        QFont font = QNType::system(1, QFont::Black);
        font.setPointSizeF(inPoints(painter, badgeTextSize(bank.shortName, side)));
        painter.setFont(font);
        painter.setPen(badgeTextColour(rgb));
        painter.drawText(rect, Qt::AlignCenter, bank.shortName);
    });
}

QPixmap symbolTile(const QString& symbol, qreal side)
{
    return drawn(side, [&](QPainter& painter, const QRectF& rect) {
        tile(painter, rect);
        // A symbol that can't be found leaves the empty tile. The box follows the size the image
        // reports, not the size asked for.
        if (std::optional<QNSymbolImage> image = QNSymbol::image(symbol, 0.42 * side)) {
            const QRectF box(rect.center() - QPointF(image->size, image->size) / 2, QSizeF(image->size, image->size));
            image->paint(painter, box, QN::text2().resolved());
        }
    });
}

QPixmap letters(const QString& text, qreal side, bool already)
{
    const QString shown = already ? text : InitialTile::letters(text);
    // The key holds the letters shown, not the text given, so different names with the same
    // initials share one picture.
    const QString key = QStringLiteral("letters:") + shown + u'@' + sideText(side) + lookKey();
    if (auto kept = cache().constFind(key); kept != cache().constEnd())
        return *kept;
    QPixmap picture = drawn(side, [&](QPainter& painter, const QRectF& rect) {
        tile(painter, rect);
        QFont font = QNType::system(1, QFont::DemiBold);
        // Letters never go below 9 units, which takes effect for sides under 22.5: side 20 would
        // give 8 and gets 9.
        font.setPointSizeF(inPoints(painter, std::max(0.4 * side, 9.0)));
        painter.setFont(font);
        painter.setPen(QN::text2().resolved());
        painter.drawText(rect, Qt::AlignCenter, shown);
    });
    cache().insert(key, picture);
    return picture;
}

QPixmap service(const std::optional<QString>& name, qreal side)
{
    if (name && *name == QLatin1String("Database"))
        return symbolTile(QStringLiteral("cylinder.split.1x2"), side);
    // Only names with a logo file go to brand. A name that has just a badge gets the key symbol
    // instead.
    if (name && VaultLogos::file(*name))
        return brand(*name, side);
    return symbolTile(QStringLiteral("key.horizontal"), side);
}

QPixmap source(VaultImport::Source source, qreal side)
{
    using S = VaultImport::Source;
    // There is no default case, so a compiler that checks switches can point out a newly added
    // source.
    switch (source) {
    case S::apple: return brand(QStringLiteral("Apple"), side);
    case S::google: return brand(QStringLiteral("Google"), side);
    case S::firefox: return brand(QStringLiteral("Firefox"), side);
    case S::edge: return brand(QStringLiteral("Edge"), side);
    case S::onePassword: return brand(QStringLiteral("1Password"), side);
    case S::bitwarden: return brand(QStringLiteral("Bitwarden"), side);
    case S::lastPass: return brand(QStringLiteral("LastPass"), side);
    case S::other: break;
    }
    return symbolTile(QStringLiteral("doc.text"), side);
}

namespace {

// The picture of a record's mark.
std::optional<QPixmap> drawnMark(const std::optional<VaultLogos::Mark>& found, qreal side)
{
    if (!found)
        return std::nullopt;
    // The bank must be tested first: below, the file is dereferenced unchecked, on the
    // understanding that a mark without a bank has one.
    if (const VaultBanks::Bank* badge = found->bank())
        return bank(*badge, side);
    // The mark names a file; draw it through its brand so the cache and the red silhouette apply.
    for (const auto& [name, file] : VaultLogos::files())
        if (file == *found->file())
            return brand(name, side);
    return std::nullopt;
}

// The site's own icon for a login whose brand has no logo (VaultLogos::name is none).
std::optional<QPixmap> unnamedSiteIcon(const VaultRecord& record)
{
    const QString website = record.value("Website").value_or(QString());
    if (!SiteIcons::websiteAllowed(website))
        return std::nullopt;
    const std::optional<QString> host = VaultSites::host(website);
    if (!host)
        return std::nullopt;
    if (std::optional<QImage> icon = SiteIcons::icon(*host))
        return QPixmap::fromImage(*icon);
    return std::nullopt;
}

} // namespace

std::optional<QPixmap> mark(const VaultRecord& record, qreal side)
{
    return drawnMark(VaultLogos::mark(record), side);
}

std::optional<QPixmap> siteIcon(const VaultRecord& record)
{
    if (record.kind != VaultRecord::Kind::login || VaultLogos::name(record))
        return std::nullopt;
    // Returned at its own size and without a plate; the caller decides how to place it.
    return unnamedSiteIcon(record);
}

std::optional<TilePicture> tile(const VaultRecord& record, qreal side)
{
    // The record's name decides its mark, names the tile and says whether its site's icon is
    // looked for: it is worked out once (a login's is its brand, from its address and title).
    const std::optional<QString> name = VaultLogos::name(record);
    if (std::optional<QPixmap> found = drawnMark(VaultLogos::mark(record, name), side))
        return TilePicture {*found, true, name};
    // A login that has a brand name never falls back to its site's icon, even when no mark was
    // found for it.
    if (record.kind == VaultRecord::Kind::login && !name)
        if (std::optional<QPixmap> icon = unnamedSiteIcon(record))
            return TilePicture {*icon, false, std::nullopt};
    return std::nullopt;
}

std::optional<QPixmap> picture(const VaultRecord& record, qreal side)
{
    // The tile's choice; the site's icon, drawn on the tile's ground there, is put on a plate.
    std::optional<TilePicture> found = tile(record, side);
    if (!found)
        return std::nullopt;
    return found->filled ? found->image : siteTile(found->image, side);
}

std::optional<QPixmap> forRecord(const VaultRecord& record, qreal side)
{
    if (std::optional<QPixmap> found = picture(record, side))
        return found;
    const QString initials = InitialTile::letters(record.title);
    if (initials.isEmpty())
        return std::nullopt;
    // These are initials already, so they are passed as final and not reduced a second time.
    return letters(initials, side, true);
}

std::optional<QPixmap> siteMark(const QString& host, qreal side)
{
    // The record exists only for this call, so that a bare host follows the same choices as a
    // login.
    return picture(VaultSaveLogin::record(host, QString(), QString(), QString(), VaultTime::now()), side);
}

QPixmap forSite(const QString& host, qreal side)
{
    const VaultRecord login = VaultSaveLogin::record(host, QString(), QString(), QString(), VaultTime::now());
    if (std::optional<QPixmap> found = forRecord(login, side))
        return *found;
    // Reached when the login has neither a picture nor initials in its title, so the caller still
    // gets a picture.
    return letters(host, side, false);
}

bool isCachedForTesting(const QString& key)
{
    return cache().contains(key);
}

} // namespace Logo
