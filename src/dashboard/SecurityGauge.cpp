/*
 * Turns the vault's logins into counted parts, lays those parts end to end as shares of a half
 * ring, and paints them with the score in the middle. The same shares drive both the painting and
 * the hit test under the pointer, so an arc is found where its share lies. The entrance and the
 * hover widening are both timed in seconds on one running clock, and one timer calls the step that
 * advances them and stops once neither is moving. The wording and colours of the fix lines and the
 * round dot sit at the end and use none of the gauge's state.
 */
#include "dashboard/SecurityGauge.h"

#include "text/VaultL.h"
#include "design/messages/QNAnnounce.h"
#include "design/motion/QNMotion.h"
#include "design/motion/VaultCountUp.h"
#include "design/tokens/QNType.h"

#include <QMouseEvent>
#include <QPainter>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTimer>
#include <QtMath>
#include <cmath>

namespace {

using L = QLatin1String;
using P = VaultHealth::Problem;

// Arabic words the noun differently for one, for two, for a small plural and for larger numbers,
// which take the singular again; the four forms stand in that order.
const VaultL::ArabicCount gaugePasswordsAr {QStringLiteral("كلمة مرور واحدة"), QStringLiteral("كلمتا مرور"),
    QStringLiteral("كلمات مرور"), QStringLiteral("كلمة مرور")};

// The count and its noun in the interface language, shared by the spoken label, the hover card and
// the fix lines so that they word a number alike.
QString passwords(qint64 n) { return VaultL::count(n, L("password"), L("passwords"), gaugePasswordsAr); }

// Moves each colour channel the given share of the way to the other colour: a channel at 0.4 going
// 0.28 towards white (1.0) becomes 0.4 + 0.6 × 0.28 = 0.568. A share of 0 leaves the colour as it
// is.
QColor blended(const QColor& colour, const QColor& towards, double share)
{
    const QColor c = colour.toRgb();
    const auto mix = [share](double a, double b) { return a + (b - a) * share; };
    QColor out = QColor::fromRgbF(float(mix(c.redF(), towards.redF())), float(mix(c.greenF(), towards.greenF())),
        float(mix(c.blueF(), towards.blueF())));
    // The first colour's own alpha is put back, since a part drawn at 0.55 alpha must stay as
    // see-through when it is lightened or darkened.
    out.setAlphaF(c.alphaF());
    return out;
}

} // namespace

QList<SecurityGauge::Part> SecurityGauge::parts(const QList<VaultEntry>& entries, const Problems& problems)
{
    // A login whose problems lower the score never counts as strong, so the arcs that stand for
    // strong and old logins cover just the share the score gives: a login on a plain http:// site,
    // or saved twice, is not drawn in green beside a score that counts it against the vault.
    int strong = 0, reused = 0, weak = 0, twice = 0, plain = 0, old = 0, leaked = 0;
    for (const VaultEntry& entry : entries) {
        // Trashed entries, entries shared by someone else and records that are not logins are left
        // out of the counts, and so out of the total that describe() speaks.
        if (entry.trashed || entry.sharedBy || entry.record.kind != VaultRecord::Kind::login)
            continue;
        // Without a problems function nothing is found, and each login that passed the filter
        // lands in strong.
        const QList<P> found = problems ? problems(entry) : QList<P>();
        // The order of these tests decides which state wins when a login has several: one that is
        // both weak and old counts as weak alone. Since exactly one counter goes up per login, the
        // parts add up to the number of logins; separate tests would count some twice and stretch
        // the ring's total.
        if (found.contains(P::leaked))
            ++leaked;
        else if (found.contains(P::reused))
            ++reused;
        else if (found.contains(P::weak))
            ++weak;
        else if (found.contains(P::notSecure))
            ++plain;
        else if (found.contains(P::duplicate))
            ++twice;
        else if (found.contains(P::old))
            ++old;
        else
            ++strong;
    }
    // This order is the order along the ring from left to right, not the order of the tests above:
    // strong starts at the left end and leaked closes at the right.
    const QList<Part> all {
        {VaultL::t(L("Strong"), QStringLiteral("قوية")), strong, QN::ok()},
        {VaultL::t(L("Reused"), QStringLiteral("مكررة")), reused, QN::warn()},
        {VaultL::t(L("Weak"), QStringLiteral("ضعيفة")), weak, QN::warn().withAlpha(0.55)},
        {VaultL::t(L("Saved twice"), QStringLiteral("محفوظة مرتين")), twice, QN::warn().withAlpha(0.35)},
        {VaultL::t(L("Not secure"), QStringLiteral("غير آمنة")), plain, QN::danger().withAlpha(0.6)},
        {VaultL::t(L("Old"), QStringLiteral("قديمة")), old, QN::text3()},
        {VaultL::t(L("In a leak"), QStringLiteral("مسرّبة")), leaked, QN::danger()},
    };
    // A part with no login would still make its neighbours leave a gap, and would stop a lone part
    // from being drawn as one unbroken arc.
    QList<Part> kept;
    for (const Part& part : all)
        if (part.count >= 1)
            kept.append(part);
    return kept;
}

QString SecurityGauge::word(int score)
{
    if (score >= 90)
        return VaultL::t(L("Strong"), QStringLiteral("قوية"));
    if (score >= 70)
        return VaultL::t(L("Good"), QStringLiteral("جيدة"));
    return VaultL::t(L("Needs care"), QStringLiteral("تحتاج عناية"));
}

// For 6 strong, 3 reused and 1 weak at a score of 82 the English reads "Security score 82, Good: 6
// strong, 3 reused, 1 weak, of 10 passwords". The total is summed from the parts themselves, so it
// agrees with the list before it.
QString SecurityGauge::describe(const QList<Part>& parts, int score)
{
    int total = 0;
    // Both lists are built, but a part's name is already in the interface language, so just the
    // list that matches that language reads properly. The English one lowers the name because it
    // stands inside a sentence.
    QStringList en, ar;
    for (const Part& part : parts) {
        total += part.count;
        en.append(QString::number(part.count) + L(" ") + part.name.toLower());
        ar.append(VaultL::n(part.count) + L(" ") + part.name);
    }
    return VaultL::t(L("Security score ") + QString::number(score) + L(", ") + word(score) + L(": ") + en.join(L(", "))
            + L(", of ") + (total == 1 ? L("1 password") : QString::number(total) + L(" passwords")),
        QStringLiteral("درجة الأمان ") + VaultL::n(score) + QStringLiteral("، ") + word(score) + L(": ")
            + ar.join(QStringLiteral("، ")) + QStringLiteral("، من أصل ") + passwords(total));
}

// A running sum gives each part its start and end, so one part's end is exactly the next one's
// start. Counts of 6, 3 and 1 give 0 to 0.6, 0.6 to 0.9 and 0.9 to 1.
QList<std::pair<double, double>> SecurityGauge::spans(const QList<Part>& parts)
{
    qint64 sum = 0;
    for (const Part& part : parts)
        sum += part.count;
    // A sum of 0 would divide by zero below, so 1 is the smallest total.
    const double total = sum < 2 ? 1.0 : double(sum);
    QList<std::pair<double, double>> out;
    qint64 before = 0;
    for (const Part& part : parts) {
        const double from = double(before) / total;
        before += part.count;
        out.append({from, std::min(1.0, double(before) / total)});
    }
    return out;
}

// The spans are computed from m_parts, which works because m_parts is declared before m_spans and
// so is already filled. The score is clamped first, and the label, the tooltip and the count-up
// all use the clamped value.
SecurityGauge::SecurityGauge(QList<Part> parts, int score, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_parts(std::move(parts))
    , m_score(std::clamp(score, 0, 100))
    , m_spans(spans(m_parts))
{
    // Without tracking, Qt sends move events just while a button is held, and hovering would find
    // no arc.
    setMouseTracking(true);
    setMinimumSize(320, 190);
    // One width per part, and both lists must keep the same length: tick() walks m_widen and reads
    // m_widenFrom at the same index.
    m_widen = QList<qreal>(m_parts.size(), 0);
    m_widenFrom = m_widen;
    m_timer = new QTimer(this);
    m_timer->setInterval(1000 / 60);
    connect(m_timer, &QTimer::timeout, this, &SecurityGauge::tick);
    // Started once here, because play(), tick() and setHovered() store moments as readings of this
    // clock; restarting it later would put those stored moments in the future.
    m_clock.start();
    // One image to assistive technology; the role before the name, which makes its interface.
    QNAccessibility::setRole(this, QAccessible::Graphic);
    setAccessibleName(describe(m_parts, m_score));
    setToolTip(VaultL::t(L("Security score ") + QString::number(m_score) + L(" out of 100. Point at a part to see how many."),
        QStringLiteral("درجة الأمان ") + VaultL::n(m_score) + QStringLiteral(" من 100. أشر إلى جزء لترى العدد.")));
    ready();
}

// Scales a 320 by 190 layout to the widget. At exactly that size the line is 22 wide, the centre
// is at (160, 150) and the radius is min(150, 160) − 11 − 4 = 135. The 4 leaves room for a hovered
// arc, which grows by 3 on either side. Painting and the hit test both call this, so they agree
// after a resize.
SecurityGauge::Geometry SecurityGauge::geometry() const
{
    const qreal w = width();
    const qreal h = height();
    Geometry g;
    g.line = std::max<qreal>(w * 22 / 320, 12);
    // Widget y grows downwards: the centre sits 40/190 of the height above the bottom edge.
    g.centre = QPointF(w / 2, h - h * 40 / 190);
    g.radius = std::min(h * 150 / 190, w / 2) - g.line / 2 - 4;
    return g;
}

// Empty because the gauge does its drawing in paintEvent().
void SecurityGauge::paintStep() { }

// Shifts the time by the arc's turn and then eases it, quick at first and slow at the end. Arc 1
// at 0.57 seconds is at (0.57 − 0.22) / 0.7 = 0.5 of its own time, while arc 3 (turn at 0.66) is
// still hidden.
double SecurityGauge::drawnAt(int index, double elapsed)
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1, 1));
        return c;
    }();
    const double t = (elapsed - drawStagger * index) / drawTime;
    if (t <= 0)
        return 0; // hidden until its turn
    return t >= 1 ? 1 : curve.valueForProgress(t);
}

double SecurityGauge::drawn(int index) const
{
    // With no entrance running, before it or after it, the arcs are whole; a gauge that is never
    // played still shows its full ring.
    if (m_playStart < 0)
        return 1;
    return drawnAt(index, m_clock.elapsed() / 1000.0 - m_playStart);
}

QString SecurityGauge::shownNumber() const
{
    // The count-up writes plain digits, also in Arabic, and leaves its last value showing.
    return m_counted ? QString::number(*m_counted) : VaultL::n(m_score);
}

void SecurityGauge::play()
{
    if (m_played)
        return;
    // Set before the reduced-motion test, so a still gauge counts as played too and does not start
    // moving if that setting changes later.
    m_played = true;
    if (QNMotion::isStill())
        return;
    m_playStart = m_clock.elapsed() / 1000.0;
    // Filled at once so that the first frame shows 0 and not the full score.
    m_counted = 0;
    m_timer->start();
    update();
}

// Advances whichever of the two movements is under way. A start below 0 means that movement is
// idle, and each one sets its own start back to −1 when it ends.
void SecurityGauge::tick()
{
    const double now = m_clock.elapsed() / 1000.0;
    bool moving = false;
    if (m_playStart >= 0) {
        const double elapsed = now - m_playStart;
        // Capped at 1, because with several parts the arcs go on after the number has finished
        // counting.
        m_counted = VaultCountUp::valueAt(m_score, std::min(1.0, elapsed / countTime));
        // The entrance lasts until the slower of the number and the last arc is done: three parts
        // need 0.7 + 0.22 × 2 = 1.14 seconds, while a single part needs 0.7 and waits for the
        // number's 1.0.
        const double end = std::max(countTime, drawTime + drawStagger * std::max<qsizetype>(0, m_parts.size() - 1));
        if (elapsed >= end)
            m_playStart = -1;
        else
            moving = true;
    }
    if (m_widenStart >= 0) {
        const double t = std::min(1.0, (now - m_widenStart) / hoverTime);
        for (int i = 0; i < m_widen.size(); ++i) {
            const qreal target = m_hovered == i ? 6 : 0;
            // Runs straight from the width at the start of the move to the target: an arc left at
            // 6 is at 3 after 0.075 seconds. The arcs that are not hovered head for 0 in the same
            // pass.
            m_widen[i] = m_widenFrom[i] + (target - m_widenFrom[i]) * qreal(t);
        }
        if (t >= 1)
            m_widenStart = -1;
        else
            moving = true;
    }
    // The update() below still follows the stop, so the final positions get painted.
    if (!moving)
        m_timer->stop();
    update();
}

void SecurityGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QNLook lk = look();
    const Geometry g = geometry();
    const QRectF box(g.centre.x() - g.radius, g.centre.y() - g.radius, 2 * g.radius, 2 * g.radius);
    // Qt angles are in sixteenths of a degree, counter-clockwise from three o'clock; the ring runs
    // from the left end (180°) over the top to the right end (0°), the same in both reading directions.
    auto arc = [&](double fromAngle, double toAngle, const QBrush& brush, qreal width, const QRectF& around) {
        // Flat caps end an arc exactly at its angle; round ones would reach across the gaps
        // between parts. The second angle is the smaller one, so the span is negative and Qt draws
        // clockwise: the full track is 2880 with a span of −2880.
        QPen pen(brush, width, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        p.drawArc(around, int(qRadiansToDegrees(fromAngle) * 16), int(qRadiansToDegrees(toAngle - fromAngle) * 16));
    };
    arc(M_PI, 0, QN::line().resolve(lk), g.line, box);
    // In radians, taken from both arcs where they meet, so neighbours stand 0.025 apart, about 3.4
    // pixels at a radius of 135. The two outer ends of the ring give up nothing.
    const double gap = m_parts.size() == 1 ? 0 : 0.0125;
    for (int i = 0; i < m_parts.size(); ++i) {
        // Turns a fraction into an angle: 0 is the left end (π), 0.5 the top, 1 the right end (0).
        // Angles therefore fall along the ring, which is why a gap is subtracted from a start and
        // added to an end.
        double start = M_PI * (1 - m_spans[i].first);
        double end = M_PI * (1 - m_spans[i].second);
        if (i > 0)
            start -= gap;
        if (i + 1 < m_parts.size())
            end += gap;
        // A sliver can be narrower than its two gaps: 1 login of 200 spans 0.0157 radians against
        // 0.025. Its end would then pass its start and draw backwards, so it is held at the start
        // and skipped below.
        end = std::min(end, start);
        // Drawn in from its start as the entrance reaches it.
        end = start + (end - start) * drawn(i);
        if (end == start)
            continue;
        const qreal width = g.line + m_widen.value(i);
        const QColor colour = m_parts[i].color.resolve(lk);
        // A soft shadow three points below, in the colour darkened halfway to black.
        QColor shade = blended(colour, Qt::black, 0.5);
        for (int layer = 3; layer >= 1; --layer) {
            // Three strokes, 6, 4 and 2 wider than the arc, lie over one another, so the shadow is
            // densest near the arc and fades outwards. The alpha is worked out from the arc's
            // colour each time, not from the last stroke, so it does not shrink from layer to
            // layer.
            shade.setAlphaF(0.28f * colour.alphaF() / 3);
            arc(start, end, shade, width + 2 * layer, box.translated(0, 3));
        }
        // The sheen: the colour lightened 28% towards white at the top of the ring, full below.
        QLinearGradient sheen(QPointF(0, box.top() - width / 2), QPointF(0, g.centre.y()));
        sheen.setColorAt(0, blended(colour, Qt::white, 0.28));
        sheen.setColorAt(1, colour);
        arc(start, end, QBrush(sheen), width, box);
    }
    // The number over its caption, then the two ends' labels.
    p.setPen(QN::text().resolve(lk));
    QFont number = QNType::system(46, QFont::Bold);
    number.setStyleHint(QFont::Monospace);
    p.setFont(number);
    // Measured up from 24 pixels above the bottom edge; the number's box ends where the caption's
    // begins, so the two cannot overlap whatever the font sizes.
    const qreal captionTop = height() - 24 - QFontMetricsF(QNType::font(QNType::Role::footnote)).height();
    const QRectF numberRect(0, captionTop - QFontMetricsF(number).height(), width(), QFontMetricsF(number).height());
    p.drawText(numberRect, Qt::AlignHCenter | Qt::AlignBottom, shownNumber());
    p.setFont(QNType::font(QNType::Role::footnote, QFont::Medium));
    p.setPen(QN::text3().resolve(lk));
    p.drawText(QRectF(0, captionTop, width(), height() - 24 - captionTop), Qt::AlignHCenter | Qt::AlignBottom,
        VaultL::t(QStringLiteral("security score · "), QStringLiteral("درجة الأمان، ")) + word(m_score));
    p.setFont(QNType::font(QNType::Role::caption, QFont::DemiBold));
    p.setPen(QN::text2().resolve(lk));
    const QFontMetricsF small(p.font());
    const qreal labelY = g.centre.y() + g.line / 2 + 16;
    // Half the text's width is taken off so that 0 and 100 sit centred under the ends of the ring.
    for (const auto& [x, text] : {std::pair {g.centre.x() - g.radius, VaultL::n(0)}, {g.centre.x() + g.radius, VaultL::n(100)}})
        p.drawText(QPointF(x - small.horizontalAdvance(text) / 2, labelY), text);
    // Painted last so that the card lies over the ring. The index stays valid because the parts do
    // not change after construction.
    if (m_hovered) {
        const Part& part = m_parts[*m_hovered];
        const QString text = part.name + VaultL::dot() + passwords(part.count);
        p.setFont(QNType::font(QNType::Role::footnote, QFont::Medium));
        const QFontMetricsF fm(p.font());
        const QRectF card((width() - fm.horizontalAdvance(text)) / 2 - 8, 0, fm.horizontalAdvance(text) + 16, fm.height() + 8);
        p.setPen(QN::line().resolve(lk));
        p.setBrush(QN::raised().resolve(lk));
        p.drawRoundedRect(card, 8, 8);
        p.setPen(QN::text().resolve(lk));
        p.drawText(card, Qt::AlignCenter, text);
    }
}

// Finds the arc under the pointer by undoing the painting: distance from the centre tells whether
// it is on the ring, the angle tells which share. Straight above the centre the angle is π/2 and
// the share 0.5, which falls in the first of 0 to 0.6 and 0.6 to 0.9.
void SecurityGauge::mouseMoveEvent(QMouseEvent* event)
{
    const Geometry g = geometry();
    const QPointF at = event->position();
    std::optional<int> index;
    // Up is negative in widget terms: a point up to 4 below the centre line still counts.
    const qreal above = g.centre.y() - at.y();
    const qreal distance = std::hypot(at.x() - g.centre.x(), at.y() - g.centre.y());
    // The band is 6 pixels wider than the line on both sides: with a line of 22 and a radius of
    // 135, distances from 118 to 152 count.
    if (above >= -4 && std::abs(distance - g.radius) <= g.line / 2 + 6) {
        // Held at 0 because a point just below the left end would otherwise give an angle near −π
        // and a share near 2, matching no arc; with it the angle is π and the share 0.
        const double a = std::atan2(std::max<qreal>(above, 0), at.x() - g.centre.x());
        const double f = 1 - a / M_PI;
        // A share right on a border belongs to both neighbours, and the first one wins.
        for (int i = 0; i < m_spans.size(); ++i)
            if (m_spans[i].first <= f && f <= m_spans[i].second) {
                index = i;
                break;
            }
    }
    setHovered(index);
}

void SecurityGauge::leaveEvent(QEvent*) { setHovered(std::nullopt); }

void SecurityGauge::setHovered(std::optional<int> index)
{
    // Moves within the same arc stop here; otherwise each one would restart the widening.
    if (index == m_hovered)
        return;
    m_hovered = index;
    // The hovered arc widens by six points and the one before narrows again, over 0.15 seconds.
    m_widenFrom = m_widen;
    // Under reduced motion the widths jump to their targets, and the start is cleared so that a
    // later tick does not resume an earlier move.
    if (QNMotion::isStill()) {
        for (int i = 0; i < m_widen.size(); ++i)
            m_widen[i] = m_hovered == i ? 6 : 0;
        m_widenStart = -1;
    } else {
        m_widenStart = m_clock.elapsed() / 1000.0;
        m_timer->start();
    }
    update();
}

namespace SecurityFixes {

// Returns the counted noun and the rest apart so that the two can be styled differently; the rest
// begins with a space, so they can be joined as they are. One weak password gives " is weak",
// three give " are weak", while the Arabic ending is the same for both.
std::pair<QString, QString> sentence(const VaultHealth::Fix& fix)
{
    const bool one = fix.count == 1;
    QString rest;
    switch (fix.problem) {
    case P::leaked:
        rest = VaultL::t(one ? L(" was in a leak") : L(" were in a leak"), QStringLiteral(" مسرّبة"));
        break;
    case P::reused:
        rest = VaultL::t(one ? L(" is used on more than one site") : L(" are used on more than one site"),
            QStringLiteral(" مستخدمة في أكثر من موقع"));
        break;
    case P::weak: rest = VaultL::t(one ? L(" is weak") : L(" are weak"), QStringLiteral(" ضعيفة")); break;
    default:
        rest = VaultL::t(one ? L(" hasn't changed in a year") : L(" haven't changed in a year"),
            QStringLiteral(" لم تتغيّر منذ سنة"));
        break;
    }
    return {passwords(fix.count), rest};
}

// Reused and weak share the full warning colour here, whereas the ring draws weak at 0.55 alpha to
// tell the two arcs apart.
QNColor color(VaultHealth::Problem problem)
{
    switch (problem) {
    case P::leaked: return QN::danger();
    case P::reused:
    case P::weak: return QN::warn();
    default: return QN::text3();
    }
}

} // namespace SecurityFixes

// The side is cut down to whole pixels and fixed, so a layout cannot stretch the circle into an
// oval.
Dot::Dot(const QNColor& color, qreal side, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_color(color)
{
    setFixedSize(int(side), int(side));
    ready();
}

void Dot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color.resolve(look()));
    p.drawEllipse(QRectF(rect()));
}
