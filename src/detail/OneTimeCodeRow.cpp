#include "detail/OneTimeCodeRow.h"

#include "app/session/SafeClipboard.h"
#include "app/views/UI.h"
#include "design/surfaces/QNViews.h"
#include "design/tokens/QNType.h"
#include "text/VaultL.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

// The countdown: a full circle as the track and the seconds left as an arc over it, from the top.
class OneTimeCodeRow::Dial : public QWidget {
public:
    explicit Dial(OneTimeCodeRow* row)
        : m_row(row)
    {
        setFixedSize(30, 30);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(2, 2, 26, 26);
        QPen pen(m_row->m_trackColour, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawEllipse(circle);
        pen.setColor(m_row->m_ringColour);
        p.setPen(pen);
        // Qt's angles run counter-clockwise from three o'clock in sixteenths of a degree.
        p.drawArc(circle, 90 * 16, -int(std::lround(m_row->m_ringEnd * 360 * 16)));
    }

private:
    OneTimeCodeRow* m_row;
};

OneTimeCodeRow::OneTimeCodeRow(const VaultOTP& otp, QWidget* over, Clock clock, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_otp(otp)
    , m_clock(std::move(clock))
    , m_owner(over)
    , m_digits(new QNLabel(QString(), QNType::number(QNType::Role::title, QFont::DemiBold), QN::text()))
    , m_seconds(new QNLabel(QString(), QNType::number(QNType::Role::caption, QFont::DemiBold), QN::text2()))
    , m_dial(new Dial(this))
{
    setObjectName(QStringLiteral("oneTimeCode"));
    setMinimumHeight(62);
    m_digits->setObjectName(QStringLiteral("code"));
    m_digits->setTextInteractionFlags(Qt::NoTextInteraction);
    m_seconds->setAlignment(Qt::AlignCenter);
    UI::pin(m_seconds, m_dial);

    QPointer<OneTimeCodeRow> self(this);
    QNIconButton* copy = UI::iconButton(QStringLiteral("doc.on.doc"),
        VaultL::t(QStringLiteral("Copy the code"), QStringLiteral("انسخ الرمز")), [self] {
            if (self)
                self->copyCode();
        });
    copy->setObjectName(QStringLiteral("copyCode"));

    QWidget* column = UI::stack({UI::overline(VaultL::t(QStringLiteral("One-time code"), QStringLiteral("رمز لمرة واحدة"))),
                                    m_digits},
        2);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(14, 10, 10, 10);
    line->setSpacing(8);
    line->addWidget(column, 1);
    line->addWidget(m_dial, 0, Qt::AlignVCenter);
    line->addWidget(copy, 0, Qt::AlignVCenter);

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &OneTimeCodeRow::tick);
    ready();
    tick();
    m_timer.start();
}

QString OneTimeCodeRow::halves(const QString& code)
{
    const qsizetype half = code.size() / 2;
    return code.left(half) + QLatin1Char(' ') + code.mid(half);
}

void OneTimeCodeRow::tick()
{
    const double now = m_clock.since2001();
    ++m_ticks;
    // The two halves keep their left-to-right order in Arabic too: an isolate stops the paragraph's
    // direction from swapping them.
    m_digits->setText(QChar(0x2066) + halves(m_otp.code(now)) + QChar(0x2069));
    m_lastLeft = m_otp.secondsLeft(now);
    m_seconds->setText(VaultL::n(m_lastLeft));
    // The ring jumps to its new length once a second; it does not glide.
    m_ringEnd = qreal(m_lastLeft) / qreal(std::max(1, m_otp.period));
    repaintLook();
    m_dial->update();
}

void OneTimeCodeRow::paintStep()
{
    m_trackColour = QN::line2().resolved();
    m_ringColour = (m_lastLeft > 5 ? QN::accent() : QN::warn()).resolved();
}

void OneTimeCodeRow::copyCode()
{
    QWidget* over = m_owner ? m_owner.data() : window();
    SafeClipboard::shared().copy(m_otp.code(m_clock.since2001()),
        VaultL::t(QStringLiteral("One-time code"), QStringLiteral("رمز لمرة واحدة")), over);
}

QString OneTimeCodeRow::shownCode() const
{
    return m_digits->text().mid(1, m_digits->text().size() - 2);
}

QString OneTimeCodeRow::shownSeconds() const
{
    return m_seconds->text();
}

void OneTimeCodeRow::stop()
{
    m_timer.stop();
}

void OneTimeCodeRow::showEvent(QShowEvent* event)
{
    QNKitView<QWidget>::showEvent(event);
    // Back on screen (the pane shown again, the window restored): catch up and tick on.
    if (parentWidget() && !m_timer.isActive()) {
        tick();
        m_timer.start();
    }
}

void OneTimeCodeRow::hideEvent(QHideEvent* event)
{
    stop();
    QNKitView<QWidget>::hideEvent(event);
}

bool OneTimeCodeRow::event(QEvent* event)
{
    // Taken out of its window: no more ticks.
    if (event->type() == QEvent::ParentChange && !parentWidget())
        stop();
    return QNKitView<QWidget>::event(event);
}
