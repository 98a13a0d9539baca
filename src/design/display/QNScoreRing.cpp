/*
 * Draws a score as an arc over a full track with the number in the middle, and keeps the
 * accessible name in step. A new score enters through setScore, which renews the spoken text and
 * the look. paintStep turns the colour tokens into plain colours, and paintEvent draws from those
 * stored colours. The wordings live in statics handed out by reference, so a replacement applies
 * to every ring.
 */
#include "design/display/QNScoreRing.h"
#include "design/messages/QNAnnounce.h"

#include "platform/SeamSlots.h"
#include "text/QNLanguage.h"
#include "text/VaultL.h"
#include "design/tokens/QNType.h"

#include <QLocale>
#include <algorithm>

QNScoreRing::QNScoreRing(QWidget* parent)
    : QNKitView<QWidget>(parent)
{
    QNAccessibility::setRole(this, QAccessible::ProgressBar);
    setAccessibleName(noScore());
    ready();
}

void QNScoreRing::setScore(std::optional<int> score)
{
    m_score = score;
    setAccessibleName(score ? spoken()(*score) : noScore());
    repaintLook();
}

const QNColor& QNScoreRing::color(int score)
{
    if (score <= 39)
        return QN::danger();
    if (score >= 70)
        return QN::ok();
    return QN::warn();
}

std::function<QString(int)>& QNScoreRing::spoken()
{
    static std::function<QString(int)> text = [](int score) {
        // Both figures in the interface's digits, never one of each.
        return VaultL::t(QStringLiteral("Score %1 out of 100").arg(score),
            QStringLiteral("النتيجة %1 من %2").arg(VaultL::n(score), VaultL::n(100)));
    };
    return text;
}

QString& QNScoreRing::noScore()
{
    static QString text = VaultL::t(QStringLiteral("No score yet"), QStringLiteral("لا نتيجة بعد"));
    return text;
}

qreal QNScoreRing::sweepDegrees(int score)
{
    // Clamped, so 120 gives a full 360 degrees and −5 gives none; color and numberText take the
    // score as it is.
    return 3.6 * std::clamp(score, 0, 100);
}

QString QNScoreRing::numberText(int score)
{
    if (QNLanguage::isArabic())
        return QNLanguage::digits(QString::number(score));
    return QNLanguage::locale().toString(score);
}

void QNScoreRing::paintStep()
{
    m_track = QN::line2().resolved();
    m_arc = m_score ? color(*m_score).resolved() : QColor();
    m_text = QN::text().resolved();
}

void QNScoreRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = std::min(width(), height());
    const qreal line = 0.08 * d;
    // The pen straddles its path, so the radius gives up half a line: at 96 wide the line is 7.68
    // and the radius 44.16, and the outer edge just meets the side.
    const qreal r = (d - line) / 2;
    const QPointF c = QRectF(rect()).center();
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    p.setPen(QPen(m_track, line));
    p.drawEllipse(box);
    if (!m_score)
        return;
    QPen pen(m_arc, line);
    pen.setCapStyle(Qt::RoundCap);
    // Angles go to drawArc in sixteenths of a degree: a score of 75 sweeps 270 degrees, a span of
    // −4320.
    p.setPen(pen);
    // From the top, clockwise: Qt counts degrees counter-clockwise from three o'clock.
    p.drawArc(box, 90 * 16, -int(std::lround(sweepDegrees(*m_score) * 16)));
    p.setPen(m_text);
    p.setFont(QNType::number(0.3 * d, QFont::DemiBold));
    p.drawText(QRectF(rect()), Qt::AlignCenter, numberText(*m_score));
}

RARIV_LONE_SLOT(QNScoreRing::spoken)
