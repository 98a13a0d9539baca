/*
 * Lays out and paints a recording strip whose bars are drawn by the widget itself, while the time
 * and buttons are child widgets and the dot is a sublayer. push() shifts a fixed-length window of
 * levels, layoutParts() turns it into frames in m_bars, and paintEvent() draws what is stored
 * there. A timer refreshes the time and also serves as the recording flag. Both buttons go through
 * finish() before their callback, so a callback finds isRecording() false.
 */
#include "design/controls/QNVoiceBar.h"
#include "design/messages/QNAnnounce.h"

#include "text/VaultL.h"
#include "design/motion/QNLayer.h"
#include "design/motion/QNMotion.h"
#include "design/tokens/QNType.h"

#include <QHBoxLayout>
#include <QPointer>
#include <algorithm>

namespace {
constexpr qreal kMinLevel = 0.04;
}

Clock& QNVoiceBar::clock()
{
    static Clock clock;
    return clock;
}

qreal QNVoiceBar::level(float decibels)
{
    return std::clamp((qreal(decibels) + 50) / 50, 0.0, 1.0);
}

QString QNVoiceBar::clockText(qint64 s)
{
    // The wall clock can be set back during a recording, which makes the difference negative; that
    // shows as 0:00.
    s = std::max<qint64>(s, 0);
    // Minutes are not folded into hours: 3725 s gives 62:05.
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QList<QNVoiceBar::Bar>> QNVoiceBar::layoutBars(
    const QSizeF& bounds, qreal timeLeft, const QList<qreal>& levels)
{
    const qreal room = timeLeft - 12;
    if (room <= 26)
        return std::nullopt;
    const int count = int(levels.size());
    QList<Bar> out;
    if (count == 0)
        return out;
    // The bars start at 26 and stop 12 short of the label. With timeLeft 218 and 36 levels, room
    // is 206, each step 5 and each bar 2.5 wide.
    const qreal step = (room - 26) / count;
    const qreal barWidth = std::max(step * 0.5, 2.0);
    // At least 1, so a single bar does not divide by zero. Opacity climbs from 0.35 for the oldest
    // level towards 1 for the newest.
    const qreal q = std::max(count - 1, 1);
    const qreal middle = bounds.height() / 2;
    for (int i = 0; i < count; ++i) {
        // In a strip 40 high, level 0.5 gives a bar of 13; the resting 0.04 would give 1.04 and is
        // raised to 3.
        const qreal h = std::max((bounds.height() - 14) * levels[i], 3.0);
        out.append({QRectF(26 + step * i, middle - h / 2, barWidth, h), 0.35 + 0.65 * i / q});
    }
    return out;
}

QNVoiceBar::QNVoiceBar(int count, const std::optional<QString>& done, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_count(std::max(count, 0))
    , m_levels(m_count, kMinLevel)
    , m_started(clock().utc())
    , m_time(new QNLabel(QStringLiteral("0:00"), QNType::number(12, QFont::Medium), QN::text2(), this))
    , m_stopButton(new QNIconButton(
          QStringLiteral("stop.fill"), VaultL::t(QStringLiteral("Stop recording"), QStringLiteral("أوقف التسجيل")), 28))
    , m_buttons(new QWidget(this))
    , m_dot(new QNLayer(QStringLiteral("qn.dot")))
{
    setProperty("qnLayerBacked", true);
    m_style.cornerRadius = 10;
    m_style.borderWidth = 1;
    setFixedHeight(40);
    m_stopButton->setTint(QN::text2());
    connect(m_stopButton, &QPushButton::clicked, this, [this] {
        finish();
        if (onStop)
            onStop();
    });
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_stopButton);
    if (done) {
        m_doneButton = new QNButton(*done, QNButton::Kind::primary, QNButton::Size::small);
        connect(m_doneButton, &QPushButton::clicked, this, [this] {
            finish();
            if (onDone)
                onDone();
        });
        row->addWidget(m_doneButton);
    }
    QNLayer* layer = QNLayer::ensure(this);
    m_dot->cornerRadius = 4;
    // The guarded pointer turns a draw that comes after the widget is gone into a no-op.
    QPointer<QNVoiceBar> self(this);
    m_dot->draw = [self](QPainter& p, const QNLayer& l) {
        if (!self)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(self->m_dotColor);
        p.drawRoundedRect(QRectF(QPointF(0, 0), l.frame.size()), 4, 4);
    };
    layer->addSublayer(m_dot);
    connect(m_dot, &QNLayer::changed, this, [this] { update(); });
    m_clock.setInterval(250);
    connect(&m_clock, &QTimer::timeout, this, &QNVoiceBar::showTime);
    QNAccessibility::setRole(this, QAccessible::Grouping);
    setAccessibleName(VaultL::t(QStringLiteral("Recording"), QStringLiteral("تسجيل")));
    ready();
    layoutParts();
}

QNVoiceBar::~QNVoiceBar()
{
    m_clock.stop();
}

void QNVoiceBar::showTime()
{
    // Measured from the start moment instead of counting ticks, so late ticks add no drift.
    m_time->setText(clockText(m_started.secsTo(clock().utc())));
}

void QNVoiceBar::start()
{
    m_started = clock().utc();
    m_levels = QList<qreal>(m_count, kMinLevel);
    m_clock.stop();
    m_clock.start();
    showTime();
    QNMotion::pulse(m_dot, true);
    QNMotion::popIn(this, QPointF(1, 0.5));
    layoutParts();
}

void QNVoiceBar::push(qreal level)
{
    // A bar count of 0 leaves nothing to shift, and removeFirst() needs a non-empty list.
    if (m_levels.isEmpty())
        return;
    m_levels.removeFirst();
    m_levels.append(std::clamp(level, kMinLevel, 1.0));
    layoutParts();
}

// Leaves the levels and the shown time in place, so the strip keeps its last state until start()
// resets both.
void QNVoiceBar::finish()
{
    m_clock.stop();
    m_dot->remove(QStringLiteral("qn.pulse"));
}

// Works from right to left because each part needs the one before it: the label is placed from the
// buttons' left edge, and the bars from the label's.
void QNVoiceBar::layoutParts()
{
    const QSize stack = m_buttons->sizeHint();
    m_buttons->setGeometry(width() - 6 - stack.width(), (height() - stack.height()) / 2, stack.width(), stack.height());
    const QSize time = m_time->sizeHint();
    const int timeRight = m_buttons->x() - 10;
    m_time->setGeometry(timeRight - time.width(), (height() - time.height()) / 2, time.width(), time.height());
    if (const auto bars = layoutBars(QSizeF(size()), m_time->x(), m_levels)) {
        m_dot->frame = QRectF(12, height() / 2.0 - 4, 8, 8);
        m_bars = *bars;
    }
    update();
}

void QNVoiceBar::resizeEvent(QResizeEvent* e)
{
    QNKitView<QWidget>::resizeEvent(e);
    layoutParts();
}

void QNVoiceBar::paintStep()
{
    m_style.background = QN::sunken().resolved();
    m_style.borderColor = QN::line().resolved();
    m_barColor = QN::text().resolved();
    m_dotColor = QN::record().resolved();
}

void QNVoiceBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QNKit::drawLayer(p, QRectF(rect()), m_style);
    p.setPen(Qt::NoPen);
    for (const Bar& bar : m_bars) {
        QColor c = m_barColor;
        // Scales the colour's own alpha, so a translucent token stays translucent.
        c.setAlphaF(float(c.alphaF() * bar.opacity));
        p.setBrush(c);
        p.drawRoundedRect(bar.frame, 1.5, 1.5);
    }
}
