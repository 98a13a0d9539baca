/*
 * Gives message tones their colours and symbols, draws a thin divider, paints a window's ground
 * and lays out an icon beside a name. The tone functions are plain switches, with the wash derived
 * from the tone's main colour. Window styling paints the ground once, then leaves an event filter
 * on the window to paint it again on look changes.
 */
#include "design/QNStandIns.h"

#include "design/QNType.h"
#include "design/QNViews.h"

#include <QApplication>
#include <QHBoxLayout>

namespace QNTones {

// Neutral breaks out to the last return, where a tone added without its own case would also end
// up.
const QNColor& color(QNTone tone)
{
    switch (tone) {
    case QNTone::info:
        return QN::accent();
    case QNTone::ok:
        return QN::ok();
    case QNTone::warn:
        return QN::warn();
    case QNTone::danger:
        return QN::danger();
    case QNTone::neutral:
        break;
    }
    return QN::text3();
}

// Same cases as color(), but with the text variants of the tokens; neutral gives text2 here, not
// text3.
const QNColor& ink(QNTone tone)
{
    switch (tone) {
    case QNTone::info:
        return QN::accentText();
    case QNTone::ok:
        return QN::okText();
    case QNTone::warn:
        return QN::warnText();
    case QNTone::danger:
        return QN::dangerText();
    case QNTone::neutral:
        break;
    }
    return QN::text2();
}

QNColor wash(QNTone tone)
{
    if (tone == QNTone::neutral)
        return QN::fill();
    const QNColor& c = color(tone);
    // Two translucent copies are made, and the result takes its light side from the first and its
    // dark side from the second.
    return QNColor(c.withAlpha(0.10).light(), c.withAlpha(0.14).dark());
}

QString symbol(QNTone tone)
{
    switch (tone) {
    case QNTone::info:
        return QStringLiteral("info.circle.fill");
    case QNTone::ok:
        return QStringLiteral("checkmark.circle.fill");
    case QNTone::warn:
        return QStringLiteral("exclamationmark.triangle.fill");
    case QNTone::danger:
        return QStringLiteral("xmark.octagon.fill");
    case QNTone::neutral:
        break;
    }
    return QStringLiteral("circle");
}

} // namespace QNTones

QNDivider::QNDivider(bool vertical, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_vertical(vertical)
{
    if (vertical) {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    ready();
}

// Stores the resolved colour for paintEvent; color() therefore returns the value of the last paint
// step.
void QNDivider::paintStep()
{
    m_color = QN::line().resolved();
}

void QNDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
}

namespace QNWindow {

namespace {
void paintGround(QWidget* window)
{
    // Starts from the window's current palette, so roles other than Window keep their colours.
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QN::background().resolve(QN::effectiveLook(window)));
    window->setPalette(pal);
}

// Repaints the window's ground whenever the kit tells its views the appearance may have changed.
class Ground : public QObject {
public:
    explicit Ground(QWidget* window)
        : QObject(window)
    { }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The filter is installed on the window alone, so the watched object is a widget and the
        // cast holds.
        if (e->type() == QNKit::lookChangedEvent())
            paintGround(static_cast<QWidget*>(watched));
        return false;
    }
};
} // namespace

void style(QWidget* window)
{
    QN::installAppearance();
    // With this flag Qt fills the background from the palette's Window role, which paintGround
    // sets.
    window->setAutoFillBackground(true);
    paintGround(window);
    // The property marks a window that already has its filter: a second call repaints the ground
    // but adds no second filter.
    if (!window->property("qnStyled").toBool()) {
        window->setProperty("qnStyled", true);
        window->installEventFilter(new Ground(window));
    }
}

} // namespace QNWindow

QNAppHeader::QNAppHeader(const QString& name, const QImage& icon, qreal size, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QImage image = icon;
    // A null icon falls back to the application's; if that is null too, the picture label stays
    // empty but keeps its space.
    if (image.isNull() && !QApplication::windowIcon().isNull())
        image = QApplication::windowIcon().pixmap(int(size * 2)).toImage();
    auto* picture = new QLabel(this);
    picture->setFixedSize(int(size), int(size));
    // At the default size of 20 the image is fitted into 40 by 40 and the label scales it down,
    // which leaves spare pixels for dense screens.
    if (!image.isNull())
        picture->setPixmap(QPixmap::fromImage(image).scaled(
            int(size) * 2, int(size) * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setScaledContents(true);
    row->addWidget(picture, 0, Qt::AlignVCenter);
    row->addWidget(new QNLabel(name, QNType::bodyStrong(), QN::text()), 0, Qt::AlignVCenter);
    setAccessibleName(name);
}
