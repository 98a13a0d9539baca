/*
 * Finds or draws the logo for an application id and wraps it in a widget. image() asks picture(),
 * which tries the test override, then a bundled resource, then a mark painted by draw(), and
 * stamps a description into the result. The widget reads that text back for its tooltip and
 * accessible name. Ids are checked before they become part of a resource path.
 */
#include "design/tokens/AppLogo.h"

#include "design/tokens/QNBlend.h"
#include "design/tokens/QNColor.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace AppLogo {

namespace {

// The glyph coordinates below are written for a side of 128 and do not scale, so changing this
// alone would resize the ground but not the glyphs.
constexpr int kSide = 128;
// image() writes and description() reads the text under this key, so both must use the same one.
const QString kDescription = QStringLiteral("Description");

std::optional<Pictures>& testPictures()
{
    static std::optional<Pictures> p;
    return p;
}

// The ground runs from the first colour at the top left to the second at the bottom right. The
// glyph then gets the same painter with the sheen brush still set, so it must choose its own pen
// and brush.
struct Mark {
    QColor from, to;
    std::function<void(QPainter&)> glyph; // drawn in white on a 128 × 128 square
};

QPen stroke(qreal width)
{
    QPen pen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

// One simple white glyph per app on a rounded square of two kit colours.
std::optional<Mark> markFor(const QString& id)
{
    // Fixed light or dark values are taken instead of resolved ones, so a mark does not depend on
    // the current appearance.
    const QColor accent = QN::accent().light();
    const QColor deep = QN::deep().light();
    const QColor purple = QColor::fromRgb(0x8A5CF6);
    const QColor teal = QColor::fromRgb(0x1F9AA8);
    const QColor ok = QN::ok().light();
    const QColor warn = QN::warn().dark();
    const QColor danger = QN::danger().light();
    const QColor ink = QNBlend::ink().light();
    if (id == u"vault")
        return Mark {accent, purple, [](QPainter& p) {
                         // A keyhole in a ring.
                         p.setPen(stroke(9));
                         // Without this the ring would be filled with the sheen brush left by
                         // draw(). The pen is centred on the radius of 36, so a width of 9 covers
                         // 31.5 to 40.5.
                         p.setBrush(Qt::NoBrush);
                         p.drawEllipse(QPointF(64, 64), 36, 36);
                         p.setPen(Qt::NoPen);
                         p.setBrush(Qt::white);
                         p.drawEllipse(QPointF(64, 56), 11, 11);
                         // The stem widens from 12 to 18 units downwards. Its top edge at y 60
                         // lies inside the circle above, so the two join without a gap.
                         QPainterPath stem;
                         stem.moveTo(58, 60);
                         stem.lineTo(70, 60);
                         stem.lineTo(73, 84);
                         stem.lineTo(55, 84);
                         stem.closeSubpath();
                         p.drawPath(stem);
                     }};
    if (id == u"tavio")
        return Mark {teal, accent, [](QPainter& p) {
                         // A window with its side column.
                         p.setPen(stroke(8));
                         p.setBrush(Qt::NoBrush);
                         p.drawRoundedRect(QRectF(28, 34, 72, 60), 10, 10);
                         p.setPen(Qt::NoPen);
                         p.setBrush(Qt::white);
                         // The column ends at x 100, the same right edge as the frame (28 + 72).
                         p.drawRoundedRect(QRectF(74, 34, 26, 60), 8, 8);
                     }};
    if (id == u"drisk")
        return Mark {accent, teal, [](QPainter& p) {
                         // A stack of two disks.
                         p.setPen(stroke(8));
                         p.setBrush(Qt::NoBrush);
                         p.drawEllipse(QRectF(30, 28, 68, 24));
                         QPainterPath side;
                         side.moveTo(30, 40);
                         side.lineTo(30, 88);
                         // Angles run anticlockwise from the right, so starting at 180 and
                         // sweeping 180 goes from the left through the bottom to the right. The
                         // arc begins at (30, 88), exactly where the line ended, and leaves from
                         // (98, 88).
                         side.arcTo(QRectF(30, 76, 68, 24), 180, 180);
                         side.lineTo(98, 40);
                         p.drawPath(side);
                         QPainterPath middle;
                         middle.moveTo(30, 64);
                         // This arc is centred on y 64, halfway between the top disk's 40 and the
                         // bottom's 88.
                         middle.arcTo(QRectF(30, 52, 68, 24), 180, 180);
                         p.drawPath(middle);
                     }};
    if (id == u"pellan")
        return Mark {warn, danger, [danger](QPainter& p) {
                         // A pen nib.
                         p.setPen(Qt::NoPen);
                         p.setBrush(Qt::white);
                         QPainterPath nib;
                         nib.moveTo(64, 26);
                         nib.cubicTo(84, 46, 90, 64, 84, 80);
                         nib.lineTo(44, 80);
                         nib.cubicTo(38, 64, 44, 46, 64, 26);
                         p.drawPath(nib);
                         p.drawRoundedRect(QRectF(44, 88, 40, 12), 4, 4);
                         // The colour is captured by value because the glyph runs after markFor
                         // has returned.
                         p.setBrush(danger);
                         p.drawEllipse(QPointF(64, 60), 6, 6);
                     }};
    if (id == u"wembry")
        return Mark {ok, teal, [](QPainter& p) {
                         // A globe.
                         p.setPen(stroke(7));
                         p.setBrush(Qt::NoBrush);
                         p.drawEllipse(QPointF(64, 64), 36, 36);
                         // The narrow ellipse shares the ring's vertical radius, so they touch at
                         // the top and bottom.
                         p.drawEllipse(QPointF(64, 64), 15, 36);
                         p.drawLine(QPointF(28, 64), QPointF(100, 64));
                     }};
    if (id == u"ostrim")
        return Mark {purple, deep, [](QPainter& p) {
                         // Three waves of a stream.
                         p.setPen(stroke(8));
                         p.setBrush(Qt::NoBrush);
                         for (int row = 0; row < 3; ++row) {
                             // The rows sit at y 44, 64 and 84. Control points 12 units off the
                             // row make the curve swing only 9 units, three quarters of that.
                             const qreal y = 44 + row * 20;
                             QPainterPath wave;
                             wave.moveTo(30, y);
                             wave.cubicTo(42, y - 12, 52, y - 12, 64, y);
                             wave.cubicTo(76, y + 12, 86, y + 12, 98, y);
                             p.drawPath(wave);
                         }
                     }};
    if (id == u"kadle")
        return Mark {danger, warn, [](QPainter& p) {
                         // A calendar page.
                         p.setPen(stroke(8));
                         p.setBrush(Qt::NoBrush);
                         p.drawRoundedRect(QRectF(30, 36, 68, 60), 10, 10);
                         p.drawLine(QPointF(30, 56), QPointF(98, 56));
                         p.drawLine(QPointF(48, 26), QPointF(48, 42));
                         p.drawLine(QPointF(80, 26), QPointF(80, 42));
                         p.setPen(Qt::NoPen);
                         p.setBrush(Qt::white);
                         p.drawRoundedRect(QRectF(44, 66, 14, 14), 3, 3);
                     }};
    if (id == u"git")
        return Mark {QColor::fromRgb(0x3A3F55), ink, [ok](QPainter& p) {
                         // A branch that leaves the trunk and comes back.
                         p.setPen(stroke(8));
                         p.setBrush(Qt::NoBrush);
                         p.drawLine(QPointF(46, 34), QPointF(46, 94));
                         QPainterPath branch;
                         branch.moveTo(82, 44);
                         // The branch ends at (46, 84), on the trunk, which runs from y 34 to 94.
                         branch.cubicTo(82, 70, 46, 62, 46, 84);
                         p.drawPath(branch);
                         p.setPen(Qt::NoPen);
                         // The dots come after the lines so that they cover the stroke ends: the
                         // one centred at y 38 with radius 10 reaches 48, past the branch's start
                         // at 44.
                         p.setBrush(Qt::white);
                         p.drawEllipse(QPointF(46, 34), 10, 10);
                         p.drawEllipse(QPointF(46, 94), 10, 10);
                         p.setBrush(ok);
                         p.drawEllipse(QPointF(82, 38), 10, 10);
                     }};
    return std::nullopt;
}

QImage draw(const Mark& mark)
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the margin and rounded corners are never fully
    // painted over.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(QPointF(0, 0), QPointF(kSide, kSide));
    ground.setColorAt(0, mark.from);
    ground.setColorAt(1, mark.to);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(4, 4, kSide - 8, kSide - 8), 28, 28);
    // A soft sheen over the upper half keeps the marks of one family.
    QLinearGradient sheen(QPointF(0, 4), QPointF(0, kSide / 2.0));
    // The white fades from alpha 46 at y 4 to 0 at y 64. Beyond its end a gradient repeats its
    // last colour, so filling the whole shape again leaves the lower half unchanged.
    sheen.setColorAt(0, QColor(255, 255, 255, 46));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.drawRoundedRect(QRectF(4, 4, kSide - 8, kSide - 8), 28, 28);
    mark.glyph(p);
    return image;
}

class LogoView : public QWidget {
public:
    // A missing image becomes a null one: the widget keeps its size but draws nothing. A
    // fractional side is cut down, so 31.9 gives 31.
    LogoView(std::optional<QImage> image, qreal side, QWidget* parent)
        : QWidget(parent)
        , m_image(image.value_or(QImage()))
    {
        setFixedSize(int(side), int(side));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // A null image, or one without a description, yields an empty text and so takes the
        // general name.
        QString said = description(m_image);
        if (said.isEmpty())
            said = QStringLiteral("Quenor");
        setToolTip(said);
        setAccessibleName(said);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture keeps its proportions: 200 × 100 in a 50 × 50 widget is drawn at 50 × 25,
        // with 12.5 free above and below.
        QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        QRectF at(QPointF(), fitted);
        at.moveCenter(QRectF(rect()).center());
        p.drawImage(at, m_image);
    }

private:
    QImage m_image;
};

} // namespace

// Only lower-case ASCII letters, digits and hyphens pass, so "git" is valid while "Git", "a/b" and
// an empty id are not. This keeps separators and dots out of the resource path.
bool isValidId(QStringView id)
{
    if (id.isEmpty())
        return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-'))
            return false;
    }
    return true;
}

// This list is kept by hand beside markFor, so an id added to one must be added to the other.
const QStringList& drawnIds()
{
    static const QStringList ids
        = {QStringLiteral("vault"), QStringLiteral("tavio"), QStringLiteral("drisk"), QStringLiteral("pellan"),
            QStringLiteral("wembry"), QStringLiteral("ostrim"), QStringLiteral("kadle"), QStringLiteral("git")};
    return ids;
}

std::optional<QImage> picture(const QString& id)
{
    if (!isValidId(id))
        return std::nullopt;
    // An override answers for each valid id, and its empty answer is final: neither the resource
    // nor the drawn mark is tried.
    if (testPictures())
        return (*testPictures())(id);
    const QString file = QStringLiteral(":/AppLogos/%1-128.png").arg(id);
    if (QFile::exists(file)) {
        QImage shipped(file);
        // A resource that exists but cannot be decoded falls through to the drawn mark.
        if (!shipped.isNull())
            return shipped;
    }
    if (const auto mark = markFor(id))
        return draw(*mark);
    return std::nullopt;
}

void setPicturesForTesting(std::optional<Pictures> pictures)
{
    testPictures() = std::move(pictures);
}

std::optional<QImage> image(const QString& id)
{
    if (!isValidId(id))
        return std::nullopt;
    if (auto found = picture(id); found && !found->isNull()) {
        // Apart from the special case, the id's first letter is raised, so "git" is described with
        // "Git". Setting the text detaches this copy from any image sharing its data.
        found->setText(kDescription,
            id == u"vault" ? QStringLiteral("Quenor Rariv")
                           : QStringLiteral("Quenor ") + id.left(1).toUpper() + id.mid(1));
        return found;
    }
    // This id has a drawn mark, so the window icon is reached only when an override supplies no
    // picture. The icon carries no description, and may come back smaller than the size asked for.
    if (id == u"vault") {
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull())
            return icon.pixmap(kSide).toImage();
    }
    return std::nullopt;
}

QString description(const QImage& image)
{
    return image.text(kDescription);
}

// A widget is returned even for an invalid or unknown id, just an empty one. Without a parent, the
// caller owns it.
QWidget* view(const QString& id, qreal side, QWidget* parent)
{
    return new LogoView(image(id), side, parent);
}

} // namespace AppLogo
