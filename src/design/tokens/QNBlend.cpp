#include "design/tokens/QNBlend.h"

#include "design/motion/QNLayer.h"
#include "design/motion/QNMotion.h"
#include "design/tokens/QNType.h"

#include <QFontDatabase>
#include <QPainter>
#include <QResizeEvent>

namespace QNBlend {

namespace {
QColor ink(qreal alpha)
{
    return QColor::fromRgbF(7 / 255.f, 8 / 255.f, 13 / 255.f, float(alpha));
}
} // namespace

const QNColor& ink()
{
    static const QNColor c = QN::rgb(0x07080D);
    return c;
}

const QNColor& sheet()
{
    static const QNColor c = QN::rgb(0x10121C, 0.8);
    return c;
}

const QNColor& text()
{
    static const QNColor c = QN::rgb(0xF4F5F8);
    return c;
}

const QNColor& text2()
{
    static const QNColor c = QN::rgb(0xB9BDCA);
    return c;
}

const QNColor& lede()
{
    static const QNColor c = QN::rgb(0xD5D8E2);
    return c;
}

const QNColor& lilac()
{
    static const QNColor c = QN::rgb(0xC9CEFF);
    return c;
}

const QNColor& mint()
{
    static const QNColor c = QN::rgb(0x7CF5C0);
    return c;
}

const QNColor& amber()
{
    static const QNColor c = QN::rgb(0xF5B84A);
    return c;
}

const QNColor& glass()
{
    static const QNColor c = QN::rgb(0xFFFFFF, 0.05);
    return c;
}

const QNColor& glassEdge()
{
    static const QNColor c = QN::rgb(0xFFFFFF, 0.12);
    return c;
}

const QNColor& glassHover()
{
    static const QNColor c = QN::rgb(0xFFFFFF, 0.08);
    return c;
}

const QNColor& hairline()
{
    static const QNColor c = QN::rgb(0xFFFFFF, 0.08);
    return c;
}

const QNColor& toolbar()
{
    static const QNColor c(ink(0.55));
    return c;
}

const QNColor& rail()
{
    static const QNColor c(ink(0.45));
    return c;
}

QFont serif(qreal size, const QString& text)
{
    QNType::registerFonts();
    if (QNType::isRightToLeft(text))
        return QNType::system(0.8 * size, QFont::DemiBold);
    const QStringList families = QFontDatabase::families();
    for (const QString& name : {QStringLiteral("Italiana-Regular"), QStringLiteral("Italiana")}) {
        if (families.contains(name, Qt::CaseInsensitive)) {
            QFont f = QNType::system(size);
            f.setFamilies({name});
            if (QNType::drawsEvery(f, text))
                return f;
            break;
        }
    }
    return QNType::system(size, QFont::Light);
}

QFont figure(qreal size, const QString& text)
{
    if (text.contains(u'$') || text.contains(QChar(0x20AC)) || text.contains(QChar(0x00A3)))
        return QNType::number(0.82 * size, QFont::Light);
    if (text.contains(u'1'))
        return QNType::system(0.9 * size, QFont::Light);
    return serif(size, text);
}

QString headline(const QString& text)
{
    if (text.isEmpty())
        return text;
    static const QString ends = QStringLiteral(".!?\u061F\u2026");
    if (ends.contains(text.back()))
        return text;
    return text + u'.';
}

} // namespace QNBlend

namespace {
const QString kPosition = QStringLiteral("position");
const QString kSize = QStringLiteral("size");
const QString kDrift = QStringLiteral("drift");
const QString kOffset = QStringLiteral("drift.offset");
constexpr int driftFrameMs = 500;
constexpr qreal pictureShrink = 4;

// How much a pool's colour can change at any pixel, in levels of a colour channel (0 to 255), when
// the pool moves by `by` pixels: its alpha falls fastest between the centre and 0.35 of the way
// out (from its strength to 0.45 of it), over a radius of half the pool's size in each direction,
// and a level of alpha moves a channel by the gap between the pool's colour and the ink under it.
qreal levelsMoved(const QNBlendBackdrop::Pool& pool, QSizeF size, QPointF by)
{
    if (size.isEmpty())
        return 0;
    const QColor colour = QColor::fromRgb(pool.colour);
    const QColor ground = QNBlend::ink().resolve(QNLook::dark);
    const int gap = std::max({std::abs(colour.red() - ground.red()), std::abs(colour.green() - ground.green()),
        std::abs(colour.blue() - ground.blue())});
    const qreal steepest = pool.strength * (1 - 0.45) / 0.35;
    return steepest * gap * std::hypot(by.x() / (size.width() / 2), by.y() / (size.height() / 2));
}

// The most a repaint of the drift may change a pixel: what a step of eight pixels across the
// strongest pool's narrow side changes, the largest single step of the drift as it stood when it
// stepped each pool eight pixels at a time along each axis.
qreal stepLevels(QSizeF view)
{
    const QNBlendBackdrop::Pool& strongest = QNBlendBackdrop::plan()[0];
    return levelsMoved(strongest, QSizeF(view.width() * strongest.w, view.height() * strongest.h), QPointF(0, 8));
}
} // namespace

const QList<QNBlendBackdrop::Pool>& QNBlendBackdrop::plan()
{
    static const QList<Pool> p = {
        {0x4C58F0, 0.34, 0.18, 0.74, 1.9, 0.95},
        {0x8A5CF6, 0.26, 0.92, 0.52, 1.6, 0.85},
        {0x1F9AA8, 0.15, 0.4, 0.3, 1.8, 0.7},
    };
    return p;
}

QNBlendBackdrop::QNBlendBackdrop(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (qsizetype i = 0; i < plan().size(); ++i) {
        auto* pool = new QNLayer(QStringLiteral("qn.pool"), this);
        connect(pool, &QNLayer::changed, this, &QNBlendBackdrop::poolsChanged);
        m_pools << pool;
    }
    layoutPools();
}

QNBlendBackdrop* QNBlendBackdrop::fill(QWidget* view)
{
    auto* backdrop = new QNBlendBackdrop(view);
    backdrop->setGeometry(view->rect());
    backdrop->lower();
    // Kept filling the view as it resizes, the way an edge-pinned child would be.
    struct Follow : QObject {
        QNBlendBackdrop* backdrop;
        explicit Follow(QNBlendBackdrop* b)
            : QObject(b)
            , backdrop(b)
        { }
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Resize)
                backdrop->setGeometry(backdrop->parentWidget()->rect());
            return false;
        }
    };
    view->installEventFilter(new Follow(backdrop));
    backdrop->show();
    return backdrop;
}

void QNBlendBackdrop::layoutPools()
{
    const qreal w = width(), h = height();
    const bool mayDrift = !QNMotion::isStill() && window() && window()->isVisible();
    for (qsizetype i = 0; i < m_pools.size(); ++i) {
        QNLayer* pool = m_pools[i];
        const Pool& p = plan()[i];
        pool->setValue(kSize, QSizeF(w * p.w, h * p.h));
        pool->setValue(kPosition, QPointF(w * p.x, h * p.y));
        if (!pool->animation(kDrift) && mayDrift) {
            // The drift is an offset over wherever layout puts the pool, so resizing never
            // restarts or bends it.
            const qreal d = i == 1 ? -26 : 26;
            auto* drift = QNAnimation::basic(
                kOffset, QPointF(0, 0), QPointF(d, 0.7 * d), 16 + 5 * double(i), QNCurve::easeInOut());
            drift->autoreverses = true;
            drift->repeatCount = qnForever;
            // The clock only tells when the next step of the picture is due (see poolsChanged):
            // a pool moves two or three points a second, so twice a second sees one coming.
            drift->frameMs = driftFrameMs;
            pool->add(drift, kDrift);
        }
    }
    update();
}

QList<QPointF> QNBlendBackdrop::poolOffsets() const
{
    QList<QPointF> offsets;
    for (const QNLayer* pool : m_pools)
        offsets << pool->presentation(kOffset).toPointF();
    return offsets;
}

QList<QRectF> QNBlendBackdrop::poolGeometry() const
{
    QList<QRectF> geometry;
    for (const QNLayer* pool : m_pools)
        geometry << QRectF(pool->value(kPosition).toPointF(), pool->value(kSize).toSizeF());
    return geometry;
}

// Every pool sits under the whole window's content, so a repaint of the backdrop repaints all of
// it: one is asked for only when the drift since the picture was drawn would change some pixel by
// about as much as a single step ever did, judged for each pool by how steep its colour falls off.
// A pool's colour falls off over hundreds of pixels, the faint and wide ones slower than the
// strong one, so each pool goes as far as its own colour allows, and every repaint catches all of
// them up at once. The check looks one tick ahead, so a step is taken before it grows too large.
void QNBlendBackdrop::poolsChanged()
{
    // Each pool ticks on its own: its last tick's movement is the guess for its next.
    const QList<QPointF> now = poolOffsets();
    if (m_seen.size() != now.size()) {
        m_seen = now;
        m_tick = QList<QPointF>(now.size());
    }
    for (qsizetype i = 0; i < now.size(); ++i) {
        if (now[i] != m_seen[i]) {
            m_tick[i] = now[i] - m_seen[i];
            m_seen[i] = now[i];
        }
    }
    if (m_picture.isNull() || m_stale)
        return;
    bool due = poolGeometry() != m_picturedGeometry;
    const qreal most = stepLevels(size());
    for (qsizetype i = 0; !due && i < now.size() && i < m_picturedOffsets.size(); ++i)
        due = levelsMoved(plan()[i], m_picturedGeometry[i].size(), now[i] + m_tick[i] - m_picturedOffsets[i]) > most;
    if (due) {
        m_stale = true;
        update();
    }
}

void QNBlendBackdrop::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutPools();
}

void QNBlendBackdrop::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    layoutPools();
}

// The backdrop holds nothing sharp: the ground, three pools that fade over hundreds of pixels and
// a shade. It is drawn once per drift step into a picture a quarter of the size each way and
// scaled up smoothly, which looks the same at a sixteenth of the gradient work, and every repaint
// in between (a view above it that changed) copies the picture instead of drawing it again.
void QNBlendBackdrop::paintEvent(QPaintEvent* e)
{
    if (width() <= 0 || height() <= 0)
        return;
    const QSize small = (QSizeF(size()) * devicePixelRatioF() / pictureShrink).toSize().expandedTo(QSize(1, 1));
    if (m_picture.size() != small || m_stale || poolGeometry() != m_picturedGeometry) {
        m_picture = QImage(small, QImage::Format_ARGB32_Premultiplied);
        m_picture.fill(Qt::transparent);
        QPainter q(&m_picture);
        q.scale(qreal(small.width()) / width(), qreal(small.height()) / height());
        draw(q);
        m_picturedOffsets = poolOffsets();
        m_picturedGeometry = poolGeometry();
        m_stale = false;
        m_shown = QImage();
    }
    // Scaling the picture up smoothly costs far more than copying it: it is scaled once per
    // picture, and a repaint (a view above that changed) copies its part of the large one. Drawn
    // over the window's ground as the window would draw it, the large picture is the whole of
    // what shows there, and the window's ground beneath is not painted first.
    const QSize full = (QSizeF(size()) * devicePixelRatioF()).toSize();
    const std::optional<QColor> over = beneath();
    if (m_shown.size() != full || over != m_shownOver) {
        // Over a solid ground the picture is opaque: kept without alpha, it is copied into the
        // window line by line, where one with alpha is blended, the window's threads woken for it.
        const bool opaque = over && over->alpha() == 255;
        m_shown = QImage(full, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        m_shown.setDevicePixelRatio(devicePixelRatioF());
        m_shown.fill(over ? *over : QColor(Qt::transparent));
        m_shownOver = over;
        QPainter q(&m_shown);
        q.setRenderHint(QPainter::SmoothPixmapTransform);
        q.drawImage(QRectF(rect()), m_picture);
        setAttribute(Qt::WA_OpaquePaintEvent, over.has_value());
    }
    QPainter p(this);
    if (!over) {
        p.drawImage(QPointF(0, 0), m_shown);
        return;
    }
    // A copy is a plain one only within a single rectangle: a region of several (the tiles and
    // the field a key changed) is copied a rectangle at a time.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& part : e->region()) {
        p.setClipRect(part);
        p.drawImage(QPointF(0, 0), m_shown);
    }
}

// The window's own ground, when it is what lies beneath: the views between the backdrop and the
// window draw no ground of their own (the backdrop covers whatever else they would draw there),
// and the window draws a solid one. A translucent window shows the desktop through the ground.
std::optional<QColor> QNBlendBackdrop::beneath() const
{
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (!w->isWindow()) {
            if (w->autoFillBackground() || w->testAttribute(Qt::WA_StyledBackground))
                return std::nullopt;
            continue;
        }
        if (w->testAttribute(Qt::WA_TranslucentBackground) || w->testAttribute(Qt::WA_NoSystemBackground)
            || w->testAttribute(Qt::WA_StyledBackground))
            return std::nullopt;
        const QBrush ground = w->palette().brush(w->backgroundRole());
        if (ground.style() != Qt::SolidPattern || !ground.isOpaque())
            return std::nullopt;
        return ground.color();
    }
    return std::nullopt;
}

void QNBlendBackdrop::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // The window's ground may have changed with its palette (light and dark).
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange)
        update();
}

void QNBlendBackdrop::draw(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QColor ground = QNBlend::ink().resolve(QNLook::dark);
    ground.setAlphaF(0.96f);
    p.fillRect(bounds, ground);
    p.setClipRect(bounds);
    for (qsizetype i = 0; i < m_pools.size(); ++i) {
        const QNLayer* pool = m_pools[i];
        const Pool& plan = QNBlendBackdrop::plan()[i];
        QPointF at = pool->value(kPosition).toPointF() + pool->presentation(kOffset).toPointF();
        const QSizeF size = pool->value(kSize).toSizeF();
        if (size.isEmpty())
            continue;
        at.setY(height() - at.y()); // the plan and the drift are stated y up
        QColor c = QColor::fromRgb(plan.colour);
        QRadialGradient g(QPointF(0, 0), 1);
        for (auto [stop, share] : {std::pair {0.0, 1.0}, {0.35, 0.45}, {0.68, 0.12}, {1.0, 0.0}}) {
            c.setAlphaF(float(plan.strength * share));
            g.setColorAt(stop, c);
        }
        p.save();
        p.translate(at);
        p.scale(size.width() / 2, size.height() / 2);
        p.fillRect(QRectF(-1, -1, 2, 2), g);
        p.restore();
    }
    // The shade darkens the bottom and the top; its stops are stated from the bottom up.
    QLinearGradient shade(bounds.bottomLeft(), bounds.topLeft());
    QColor s = QNBlend::ink().resolve(QNLook::dark);
    for (auto [stop, alpha] : {std::pair {0.0, 0.7}, {0.3, 0.0}, {0.74, 0.0}, {1.0, 0.55}}) {
        s.setAlphaF(float(alpha));
        shade.setColorAt(stop, s);
    }
    p.fillRect(bounds, shade);
}
