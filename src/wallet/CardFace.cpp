/*
 * Draws one card record as a widget, front or back, with a cached drop shadow and a turning
 * animation between the two sides. A new record or a change of side goes through redraw(), which
 * sets the size and the spoken name and then asks for a repaint. The paint pass fills the coloured
 * ground, packs the QPainter, content area, scale, inks and direction into one Painter value, and
 * hands that to the layout the record's kind selects. Masking of numbers and codes happens in
 * static helpers that return ready strings, so the layouts only place text. Animation ticks change
 * the horizontal squeeze, which the next paint applies.
 */
#include "wallet/CardFace.h"

#include "design/motion/QNLayer.h"
#include "design/surfaces/CachedShadow.h"

#include "core/cards/VaultCardColours.h"
#include "core/cards/VaultCardKinds.h"
#include "core/cards/VaultCards.h"
#include "text/ShownText.h"
#include "text/VaultL.h"
#include "core/sites/VaultLogos.h"
#include "design/motion/QNMotion.h"
#include "design/tokens/QNType.h"
#include "detail/Logo.h"
#include "wallet/WalletText.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace {

// Masks repeat this once per hidden character, so a masked value keeps its length.
const QString bullet = QStringLiteral("•");

// A missing field and a blank one both come back as an empty string, which is what the layouts
// test before they draw a placeholder or leave a line out.
QString trimmed(const VaultRecord& record, const QString& label)
{
    return WalletText::blanksTrimmed(record.value(label).value_or(QString()));
}

QColor blend(const QColor& from, const QColor& to, qreal amount)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
        float(from.greenF() + (to.greenF() - from.greenF()) * amount),
        float(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

// A record that names no kind counts as `other`, which then takes the programme layout in
// frontOf().
VaultCardKind kindOf(const VaultRecord& record)
{
    return VaultCardKinds::of(record).value_or(VaultCardKind::other);
}

// One painting pass: the face's scale, its inks, and rectangles laid out left to right that are
// mirrored for a right-to-left interface.
struct Painter {
    QPainter& p;
    QRectF box; // the side's area inside the inset
    // 1 for a card whose long side is 340; tiles, the chip and most gaps are multiplied by it.
    qreal scale;
    // The main ink; ink2 is the fainter one, for captions and placeholders.
    QColor ink;
    QColor ink2;
    bool rtl;

    // Mirrors about the middle of the box and keeps the width. In a box from 20 to 320, a
    // rectangle from 20 to 60 lands at 340 − 60 = 280 and ends at 320. Mirroring twice gives the
    // original back, so callers of text() and logo() must pass rectangles that have not been
    // placed yet.
    QRectF place(const QRectF& r) const
    {
        if (!rtl)
            return r;
        return QRectF(box.left() + box.right() - r.right(), r.top(), r.width(), r.height());
    }
    // Turns on the same flag as place(), so a text's alignment and its rectangle change sides
    // together.
    Qt::Alignment lead() const { return rtl ? Qt::AlignRight : Qt::AlignLeft; }
    Qt::Alignment trail() const { return rtl ? Qt::AlignLeft : Qt::AlignRight; }

    qreal height(const QFont& font) const { return QFontMetricsF(font).height(); }
    qreal width(const QFont& font, const QString& text) const { return QFontMetricsF(font).horizontalAdvance(text); }

    // Text on one line, cut at the end when it does not fit.
    void text(const QRectF& r, const QString& s, const QFont& font, const QColor& colour, Qt::Alignment align,
        bool ltr = false) const
    {
        p.setFont(font);
        p.setPen(colour);
        const QString shown = QFontMetricsF(font).elidedText(ShownText::bounded(s, ShownText::glance), Qt::ElideRight, r.width());
        QTextOption option(align | Qt::AlignVCenter);
        // Rectangles here are one line high, and QTextOption wraps at words by default, which
        // would push part of the text out of its row.
        option.setWrapMode(QTextOption::NoWrap);
        // Without a forced direction, groups of digits separated by spaces can be laid out in
        // reverse order inside right-to-left text.
        if (ltr)
            option.setTextDirection(Qt::LeftToRight);
        p.drawText(place(r), shown, option);
    }

    // A brand's picture in a tile of side 28 × scale, at x from the leading edge.
    void logo(const QString& name, qreal x, qreal centreY) const
    {
        const qreal side = 28 * scale;
        const QRectF r = place(QRectF(x, centreY - side / 2, side, side));
        const QPixmap picture = Logo::brand(name, side);
        QPainterPath clip;
        clip.addRoundedRect(r, Logo::radius(side), Logo::radius(side));
        // setClipPath replaces the clip in force, which is the card's rounded outline; the restore
        // below brings that outline back for whatever is painted next.
        p.save();
        p.setClipPath(clip);
        p.drawPixmap(r, picture, QRectF(picture.rect()));
        p.restore();
    }
};

// The size is used as given. Callers that want text to grow with the card multiply by the scale
// themselves; the others keep a fixed size and measure its height for the layout.
QFont font(qreal size, QFont::Weight weight = QFont::Normal)
{
    return QNType::system(size, weight);
}

QFont mono(qreal size, QFont::Weight weight)
{
    return QNType::mono(size, weight);
}

// Lays out from both ends: the bank row and the chip hang from the top edge, while name, expiry
// and number are stacked up from the bottom edge, so spare height falls in between.
void paintPayment(const Painter& d, const VaultRecord& record, bool reveal, bool upright)
{
    const qreal s = d.scale;
    const QRectF& b = d.box;
    // Top row: the issuer's logo and the bank's name.
    const QFont bankFont = font(15, QFont::DemiBold);
    // The bank's name has a fixed font size and the logo tile scales, so on a small card the text
    // can be the taller of the two.
    const qreal topH = std::max(28 * s, d.height(bankFont));
    qreal x = b.left();
    if (const auto issuer = VaultLogos::issuer(record)) {
        d.logo(*issuer, x, b.top() + topH / 2);
        x += 28 * s + 8 * s;
    }
    const QString bank = trimmed(record, QStringLiteral("Bank"));
    d.text(QRectF(x, b.top(), b.right() - x, topH), bank.isEmpty() ? VaultL::t(QStringLiteral("Your bank"), QStringLiteral("بنكك")) : bank,
        bankFont, bank.isEmpty() ? d.ink2 : d.ink, d.lead());
    // The chip.
    const QRectF chip = d.place(QRectF(b.left(), b.top() + topH + 8 * s, 40 * s, 30 * s));
    QLinearGradient gold(chip.topLeft(), chip.bottomLeft());
    gold.setColorAt(0, QColor(0xEA, 0xD9, 0xA0));
    gold.setColorAt(1, QColor(0xB8, 0x99, 0x4E));
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(gold);
    d.p.drawRoundedRect(chip, 5 * s, 5 * s);

    // Bottom row: name, expiry and the network's logo, on the bottom edge.
    const QFont captionFont = [&] {
        QFont f = font(8 * s, QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        return f;
    }();
    const QFont valueFont = font(12, QFont::DemiBold);
    const QFont expiryFont = mono(12, QFont::DemiBold);
    const qreal captionH = d.height(captionFont);
    const qreal valueH = d.height(valueFont);
    const qreal rowH = captionH + 2 + valueH;
    const qreal rowTop = b.bottom() - rowH;
    // The bottom row is filled from the trailing edge inwards: network tile, expiry, then the name
    // in what is left. At scale 1 with the box's right edge at 320, a tile leaves 320 − 28 − 12 =
    // 280, and an expiry 40 wide then starts at 240.
    qreal trailing = b.right();
    if (const auto network = VaultLogos::network(record)) {
        const qreal side = 28 * s;
        d.logo(*network, trailing - side, b.bottom() - side / 2);
        trailing -= side + 12 * s;
    }
    const QString expires = trimmed(record, QStringLiteral("Expires"));
    const QString expiryShown = expires.isEmpty() ? QStringLiteral("MM/YY") : expires;
    const QString expiryCaption = VaultL::label(QStringLiteral("Expires")).toUpper();
    // The column fits the wider of value and caption, with 4 extra for the caption so that its
    // letter spacing does not get it cut short.
    const qreal expiryW = std::max(d.width(expiryFont, expiryShown), d.width(captionFont, expiryCaption) + 4);
    const qreal expiryX = trailing - expiryW;
    d.text(QRectF(expiryX, rowTop, expiryW, captionH), expiryCaption, captionFont, d.ink2, d.lead());
    d.text(QRectF(expiryX, rowTop + captionH + 2, expiryW, valueH), expiryShown, expiryFont,
        expires.isEmpty() ? d.ink2 : d.ink, d.lead(), true);
    // A long expiry text can reach past the leading edge; the floor of 0 keeps the name's
    // rectangle from getting a negative width.
    const qreal nameW = std::max<qreal>(0, expiryX - 12 * s - b.left());
    const QString holder = trimmed(record, QStringLiteral("Name on card"));
    d.text(QRectF(b.left(), rowTop, nameW, captionH), VaultL::label(QStringLiteral("Name on card")).toUpper(), captionFont,
        d.ink2, d.lead());
    d.text(QRectF(b.left(), rowTop + captionH + 2, nameW, valueH),
        holder.isEmpty() ? VaultL::t(QStringLiteral("YOUR NAME"), QStringLiteral("اسمك")) : holder.toUpper(), valueFont,
        holder.isEmpty() ? d.ink2 : d.ink, d.lead());

    // The number, just above the bottom row.
    const QFont numberFont = mono((upright ? 15 : 20) * s, QFont::Medium);
    const qreal numberH = d.height(numberFont);
    const QRectF numberBox(b.left(), rowTop - 8 * s - numberH, b.width(), numberH);
    d.text(numberBox, CardFace::paymentNumber(record.value(QStringLiteral("Card number")).value_or(QString()), reveal),
        numberFont, d.ink, d.lead(), true);
}

// The front for kinds that are neither payment cards nor identity documents. Title lines come down
// from the top; tier, number and member are stacked upwards from the bottom.
void paintProgramme(const Painter& d, const VaultRecord& record, VaultCardKind kind)
{
    const qreal s = d.scale;
    const QRectF& b = d.box;
    const QString programme = trimmed(record, QStringLiteral("Programme"));
    const QFont titleFont = font(15, QFont::DemiBold);
    const qreal topH = std::max(28 * s, d.height(titleFont));
    qreal x = b.left();
    if (!programme.isEmpty())
        if (const auto brand = VaultLogos::brandName(programme)) {
            d.logo(*brand, x, b.top() + topH / 2);
            x += 28 * s + 8 * s;
        }
    d.text(QRectF(x, b.top(), b.right() - x, topH), programme.isEmpty() ? name(kind) : programme, titleFont, d.ink, d.lead());
    const QFont small = font(10);
    // Without a programme the kind's name is already the title, so this second line is left out
    // rather than repeating it.
    if (!programme.isEmpty())
        d.text(QRectF(b.left(), b.top() + topH + 4 * s, b.width(), d.height(small)), name(kind), small, d.ink2, d.lead());

    // From the bottom up: tier, number, member.
    qreal y = b.bottom();
    const QString tier = trimmed(record, QStringLiteral("Tier"));
    if (!tier.isEmpty()) {
        y -= d.height(small);
        d.text(QRectF(b.left(), y, b.width(), d.height(small)), tier, small, d.ink2, d.lead());
        y -= 4 * s;
    }
    const QFont numberFont = mono(15, QFont::Medium);
    const QString number = trimmed(record, QStringLiteral("Number"));
    y -= d.height(numberFont);
    // The placeholder is a word in the interface's language and keeps its own direction; left to
    // right is forced for a real number alone.
    d.text(QRectF(b.left(), y, b.width(), d.height(numberFont)), number.isEmpty() ? VaultL::label(QStringLiteral("Number")) : number,
        numberFont, number.isEmpty() ? d.ink2 : d.ink, d.lead(), !number.isEmpty());
    const QString member = trimmed(record, QStringLiteral("Member"));
    if (!member.isEmpty()) {
        const QFont memberFont = font(11, QFont::DemiBold);
        y -= 4 * s + d.height(memberFont);
        d.text(QRectF(b.left(), y, b.width(), d.height(memberFont)), member, memberFont, d.ink, d.lead());
    }
}

// Sideways, the text lines stand beside the photo area; upright, they start below it and take the
// full width.
void paintIdentity(const Painter& d, const VaultRecord& record, VaultCardKind kind, bool reveal, bool upright)
{
    const qreal s = d.scale;
    const QRectF& b = d.box;
    const QFont head = font(12, QFont::Bold);
    const QFont small = font(10);
    const qreal headH = d.height(head);
    const QString kindName = name(kind).toUpper();
    const QString issued = trimmed(record, QStringLiteral("Issued by"));
    // One unit more than the measured width guards against the text being elided by rounding. The
    // cap at half the box leaves the kind's name room beside a long issuer.
    const qreal issuedW = issued.isEmpty() ? 0 : std::min(d.width(small, issued) + 1, b.width() / 2);
    d.text(QRectF(b.left(), b.top(), b.width() - issuedW - 8, headH), kindName, head, d.ink, d.lead());
    if (!issued.isEmpty())
        d.text(QRectF(b.right() - issuedW, b.top(), issuedW, headH), issued, small, d.ink2, d.trail());

    const qreal bodyTop = b.top() + headH + 10 * s;
    const QRectF photo(b.left(), bodyTop, 62 * s, 78 * s);
    // A tint of the card's own ink at 18 % stands for the photo, so it shows on light and dark
    // cards alike.
    QColor shade = d.ink;
    shade.setAlphaF(0.18f);
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(shade);
    d.p.drawRoundedRect(d.place(photo), 4 * s, 4 * s);

    const qreal left = upright ? b.left() : photo.right() + 12 * s;
    qreal y = upright ? photo.bottom() + 12 * s : bodyTop;
    const qreal w = b.right() - left;
    // Moves `y` on even when the text is empty, so a missing date of birth leaves a gap and the
    // lines below keep their places.
    auto line = [&](const QString& text, const QFont& f, const QColor& c, bool ltr = false) {
        const qreal h = d.height(f);
        if (!text.isEmpty())
            d.text(QRectF(left, y, w, h), text, f, c, d.lead(), ltr);
        y += h + 3 * s;
    };
    const QString full = trimmed(record, QStringLiteral("Full name"));
    line(full.isEmpty() ? VaultL::label(QStringLiteral("Full name")) : full, font(13, QFont::DemiBold),
        full.isEmpty() ? d.ink2 : d.ink);
    const QString born = trimmed(record, QStringLiteral("Date of birth"));
    // The empty case is passed on as an empty string; otherwise the word before the date would be
    // drawn on its own.
    line(born.isEmpty() ? QString() : VaultL::t(QStringLiteral("Born "), QStringLiteral("تاريخ الميلاد ")) + born, small, d.ink2);
    const QString number = CardFace::documentNumber(record.value(QStringLiteral("Number")).value_or(QString()), reveal);
    line(number.isEmpty() ? VaultL::label(QStringLiteral("Number")) : number, mono(11, QFont::Normal), d.ink, !number.isEmpty());
    const QString expires = trimmed(record, QStringLiteral("Expires"));
    line(expires.isEmpty() ? QString() : VaultL::t(QStringLiteral("Expires "), QStringLiteral("تنتهي ")) + expires, small, d.ink2);
}

// Takes the whole card rectangle besides the box because the stripe reaches beyond the inset. The
// signature strip and the code share one row below it, and the issuer details sit on the bottom
// edge.
void paintBack(const Painter& d, const VaultRecord& record, VaultCardKind kind, bool reveal, const QRectF& card)
{
    const qreal s = d.scale;
    const QRectF& b = d.box;
    // The magnetic stripe runs edge to edge, as on a card.
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(QColor::fromRgbF(0.04f, 0.04f, 0.04f));
    // Not passed through place(): the box is centred in the card, so a full-width band mirrors
    // onto itself.
    d.p.drawRect(QRectF(card.left(), b.top(), card.width(), 36 * s));

    const qreal rowTop = b.top() + 36 * s + 12 * s;
    const QFont codeFont = mono(14, QFont::DemiBold);
    const qreal rowH = std::max(d.height(codeFont), 26 * s);
    const qreal codeW = 64 * s;
    const QRectF code(b.right() - codeW, rowTop, codeW, rowH);
    d.p.setBrush(Qt::white);
    d.p.drawRect(d.place(code));
    // Drawn without Painter::text(), so the code is centred and not elided. Its dark ink is fixed
    // because the panel is white whatever the card's colour.
    d.p.setFont(codeFont);
    d.p.setPen(QColor(0x14, 0x16, 0x1B));
    d.p.drawText(d.place(code), Qt::AlignCenter, CardFace::backCode(record, reveal));

    const QRectF strip(b.left(), rowTop, b.width() - codeW - 8 * s, rowH);
    d.p.setPen(Qt::NoPen);
    d.p.setBrush(QColor(0xED, 0xE8, 0xDA));
    d.p.drawRect(d.place(strip));
    QString signature = trimmed(record, QStringLiteral("Name on card"));
    // A card without a holder's name is signed with the member's name; with neither, the strip
    // stays blank.
    if (signature.isEmpty())
        signature = trimmed(record, QStringLiteral("Member"));
    QFont italic = font(11 * s);
    italic.setItalic(true);
    d.text(strip.adjusted(6 * s, 0, -6 * s, 0), signature, italic, QColor(0x33, 0x33, 0x33), d.lead());

    QStringList bottom;
    for (const QString& label : {QStringLiteral("Bank"), QStringLiteral("Programme"), QStringLiteral("Phone")}) {
        const QString value = trimmed(record, label);
        if (!value.isEmpty())
            bottom.append(value);
    }
    const QFont tiny = font(9);
    qreal trailing = b.right();
    if (kind == VaultCardKind::bank)
        if (const auto network = VaultLogos::network(record)) {
            const qreal side = 28 * s;
            d.logo(*network, trailing - side, b.bottom() - side / 2);
            // The joined line below ends at `trailing`, so moving it in keeps the text clear of
            // the network's tile.
            trailing -= side + 8;
        }
    const qreal h = d.height(tiny);
    d.text(QRectF(b.left(), b.bottom() - h, trailing - b.left(), h), VaultL::joined(bottom), tiny, d.ink2,
        d.lead());
}

} // namespace

// `width` is the length of the card's long side, also when the card stands upright.
CardFace::CardFace(const VaultRecord& record, qreal width, QWidget* parent)
    : QWidget(parent)
    , m_record(record)
    , m_width(width)
{
    // The corners outside the rounded outline are left unpainted and must show what lies behind
    // the widget.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new CachedShadow(this);
    shadow->setColor(QColor(0, 0, 0, int(0.45 * 255)));
    shadow->setBlurRadius(18);
    // Downwards: Qt's y grows down.
    shadow->setOffset(0, 10);
    setGraphicsEffect(shadow);
    setAccessibleDescription(VaultL::t(QStringLiteral("image"), QStringLiteral("صورة")));
    redraw();
}

// Child objects are deleted by the base destructor, after this class's own members are gone;
// stopping the turn first keeps a tick from reaching a half-destroyed face.
CardFace::~CardFace()
{
    if (m_turn)
        m_turn->stop();
}

// A record without a look, or whose look does not say, counts as sideways.
bool CardFace::upright() const
{
    return m_record.look && m_record.look->upright.value_or(false);
}

// Hides QWidget's update() with no arguments, so code in this class that wants a plain repaint has
// to write QWidget::update().
void CardFace::update(const VaultRecord& record)
{
    m_record = record;
    redraw();
}

bool CardFace::turning() const
{
    return m_turn && m_turn->state() == QAbstractAnimation::Running;
}

// Needed whenever the record or the visible side changes, since the upright shape alters the size
// and the side alters the spoken name and tooltip. A change of squeeze alone needs no more than
// paintAgain().
void CardFace::redraw()
{
    setFixedSize(sizeFor(m_width, upright()).toSize());
    const QString said = description();
    setAccessibleName(said);
    setToolTip(said);
    paintAgain();
}

void CardFace::looksChanged()
{
    if (auto* shadow = qobject_cast<CachedShadow*>(graphicsEffect()))
        shadow->changed();
    // A tile rising in keeps its picture until told: a face turning inside it tells it.
    QNLayerEffect::changedUnder(this);
}

// The effects are told before the repaint is requested, so that they do not answer it with the
// picture they hold.
void CardFace::paintAgain()
{
    looksChanged();
    QWidget::update();
}

// A title stored in the record wins over one made from its fields.
QString CardFace::description() const
{
    const QString title = m_record.title.isEmpty() ? VaultCardTitle::make(m_record) : m_record.title;
    return m_showsBack ? VaultL::t(QStringLiteral("Back of "), QStringLiteral("ظهر ")) + title : title;
}

void CardFace::flip(bool toBack, bool animated)
{
    // While a turn runs, the visible side does not tell where it is heading. Asking for the front
    // 0.1 s into a turn to the back finds the front still showing, yet the turn has to be
    // cancelled, so only a settled face returns here.
    if (toBack == m_showsBack && !turning())
        return;
    if (m_turn) {
        // Stopping an unfinished animation does not emit finished(), so the old turn cannot set
        // its own side afterwards.
        m_turn->stop();
        delete m_turn;
    }
    if (!animated || QNMotion::isStill()) {
        // A turn stopped just above may have left the card narrowed.
        m_squeeze = 1;
        m_showsBack = toBack;
        redraw();
        return;
    }
    // Two halves: narrow to 2 % over 0.14 s easing in, swap sides, widen over 0.16 s easing out.
    auto* turn = new QVariantAnimation(this);
    turn->setStartValue(0.0);
    turn->setEndValue(1.0);
    turn->setDuration(300);
    QPointer<CardFace> self(this);
    // Captured by value in a mutable lambda, so the flag lives with this one turn and the swap is
    // made once.
    bool swapped = false;
    connect(turn, &QVariantAnimation::valueChanged, this, [self, toBack, swapped](const QVariant& value) mutable {
        if (!self)
            return;
        const qreal t = value.toReal();
        constexpr qreal half = 0.14 / 0.30;
        if (t < half) {
            const qreal k = t / half;
            // Halfway through the narrowing, k = 0.5 gives 1 − 0.98 × 0.25 = 0.755. At k = 1 it
            // reaches 0.02, where the widening formula starts, so the sides are exchanged while
            // the card is a sliver.
            self->m_squeeze = 1 - 0.98 * k * k;
        } else {
            if (!swapped) {
                swapped = true;
                self->m_showsBack = toBack;
                self->redraw();
            }
            const qreal k = (t - half) / (1 - half);
            self->m_squeeze = 0.02 + 0.98 * (1 - (1 - k) * (1 - k));
        }
        self->paintAgain();
    });
    // Settles the end state exactly: full width and the requested side, even if no tick of the
    // second half made the swap.
    connect(turn, &QVariantAnimation::finished, this, [self, toBack] {
        if (!self)
            return;
        self->m_squeeze = 1;
        if (self->m_showsBack != toBack) {
            self->m_showsBack = toBack;
            self->redraw();
        }
        self->paintAgain();
    });
    m_turn = turn;
    turn->start();
}

// `width` is the long side in both cases: 340 gives a card 340 wide, or one 340 tall when upright.
QSizeF CardFace::sizeFor(qreal width, bool upright)
{
    return upright ? QSizeF(width / ratio, width) : QSizeF(width, width / ratio);
}

// Returns the main ink and a translucent one that lets the card's colour through: near-black on
// light colours, white on the rest.
std::pair<QColor, QColor> CardFace::inks(quint32 colour)
{
    if (VaultCardColours::isLight(colour)) {
        QColor faint(0x14, 0x16, 0x1B);
        faint.setAlphaF(0.7f);
        return {QColor(0x14, 0x16, 0x1B), faint};
    }
    QColor faint(Qt::white);
    faint.setAlphaF(0.78f);
    return {QColor(Qt::white), faint};
}

// Groups the digits and, unless revealed, masks every group but the last. Sixteen digits become
// three groups of bullets and four readable digits; an Amex number of fifteen is split 4, 6, 5 and
// keeps its last five readable. An empty value gives a fixed placeholder.
QString CardFace::paymentNumber(const QString& value, bool reveal)
{
    const QString digits = WalletText::numberCharacters(value);
    if (digits.isEmpty())
        return QStringLiteral("•••• •••• •••• ••••");
    QList<int> groups;
    const auto network = VaultCards::network(digits);
    if (network && network->name == VaultCards::amex().name)
        groups = {4, 6, 5};
    else
        groups = QList<int>(std::max<qsizetype>(4, (digits.size() + 3) / 4), 4);
    QStringList parts;
    qsizetype at = 0;
    for (const int size : groups) {
        if (at >= digits.size())
            break;
        parts.append(digits.mid(at, size));
        at += size;
    }
    // Digits past the groups (a number longer than its network's groups) stay with the last one.
    if (at < digits.size())
        parts.last().append(digits.mid(at));
    if (!reveal)
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            parts[i] = bullet.repeated(parts[i].size());
    return parts.join(QLatin1Char(' '));
}

// Drops spaces and leaves the last four characters readable: "A123 4567" becomes four bullets and
// "4567". Four characters or fewer have nothing hidden. An empty result tells the caller to draw
// its label instead.
QString CardFace::documentNumber(const QString& value, bool reveal)
{
    QString number = value.trimmed();
    number.remove(QLatin1Char(' '));
    if (number.isEmpty() || reveal)
        return number;
    const qsizetype hidden = std::max<qsizetype>(0, number.size() - 4);
    return bullet.repeated(hidden) + number.right(4);
}

QString CardFace::backCode(const VaultRecord& record, bool reveal)
{
    QString code;
    if (kindOf(record) == VaultCardKind::bank)
        code = trimmed(record, QStringLiteral("Security code"));
    else if (const auto pin = record.value(QStringLiteral("PIN")))
        code = *pin;
    else
        code = record.value(QStringLiteral("Access PIN")).value_or(QString());
    if (code.isEmpty())
        return QStringLiteral("···");
    return reveal ? code : bullet.repeated(code.size());
}

// Chooses the front's layout alone; the back is painted by the same function for all kinds.
CardFace::Side CardFace::frontOf(const VaultRecord& record)
{
    switch (kindOf(record)) {
    case VaultCardKind::drivingLicence:
    case VaultCardKind::idCard:
    case VaultCardKind::passport:
    case VaultCardKind::residence:
        return Side::identity;
    case VaultCardKind::bank:
        return Side::payment;
    default:
        return Side::programme;
    }
}

void CardFace::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Any change of the widget's state (fonts, palette, direction, language) may change the face.
    looksChanged();
    // Painting reads the layout direction and the translated words afresh, so a repaint is enough
    // to mirror the face or change its language.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LanguageChange)
        QWidget::update();
}

void CardFace::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = rect();
    // Scales about the card's centre, so it narrows evenly from both sides. This has to come
    // before any drawing, as it applies to what is painted afterwards.
    if (m_squeeze != 1) {
        p.translate(card.center());
        p.scale(m_squeeze, 1);
        p.translate(-card.center());
    }
    const quint32 colour = VaultCardColours::colour(m_record);
    const QColor base = QColor::fromRgb(QRgb(colour | 0xFF000000u));
    // Taken from the short side, so upright and sideways cards have equal corners.
    const qreal radius = 0.075 * std::min(card.width(), card.height());
    QLinearGradient ground(card.topLeft(), card.bottomRight());
    ground.setColorAt(0, blend(base, Qt::white, 0.18));
    ground.setColorAt(0.45, base);
    ground.setColorAt(1, blend(base, Qt::black, 0.35));
    QPainterPath shape;
    // The half-unit inset leaves room for the outline drawn last, whose 1-wide stroke is centred
    // on this same path.
    shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(shape, ground);
    p.setClipPath(shape);

    const auto [ink, ink2] = inks(colour);
    // 5.5 % of the long side, 18.7 at 340; below about 218 the floor of 12 takes over.
    const qreal inset = std::max<qreal>(12, 0.055 * m_width);
    const Painter d {p, card.adjusted(inset, inset, -inset, -inset), m_width / 340, ink, ink2,
        layoutDirection() == Qt::RightToLeft};
    const VaultCardKind kind = kindOf(m_record);
    if (m_showsBack)
        paintBack(d, m_record, kind, m_reveal, card);
    else
        switch (frontOf(m_record)) {
        case Side::identity:
            paintIdentity(d, m_record, kind, m_reveal, upright());
            break;
        case Side::payment:
            paintPayment(d, m_record, m_reveal, upright());
            break;
        default:
            paintProgramme(d, m_record, kind);
        }
    // The clip follows the outline's centre line and would cut away the outer half of the stroke.
    p.setClipping(false);
    p.setPen(QPen(QColor(255, 255, 255, int(0.12 * 255)), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}
