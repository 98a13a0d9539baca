#include "design/motion/QNLayer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

QVariant mix(const QVariant& a, const QVariant& b, double t)
{
    if (a.userType() == qMetaTypeId<QTransform>()) {
        const QTransform x = a.value<QTransform>();
        const QTransform y = b.value<QTransform>();
        auto l = [t](qreal p, qreal q) { return p + (q - p) * t; };
        return QVariant::fromValue(QTransform(l(x.m11(), y.m11()), l(x.m12(), y.m12()), l(x.m13(), y.m13()),
            l(x.m21(), y.m21()), l(x.m22(), y.m22()), l(x.m23(), y.m23()), l(x.m31(), y.m31()), l(x.m32(), y.m32()),
            l(x.m33(), y.m33())));
    }
    if (a.userType() == QMetaType::QColor) {
        const QColor x = a.value<QColor>();
        const QColor y = b.value<QColor>();
        auto l = [t](float p, float q) { return p + (q - p) * float(t); };
        return QColor::fromRgbF(
            l(x.redF(), y.redF()), l(x.greenF(), y.greenF()), l(x.blueF(), y.blueF()), l(x.alphaF(), y.alphaF()));
    }
    if (a.userType() == QMetaType::QPointF) {
        const QPointF x = a.toPointF();
        const QPointF y = b.toPointF();
        return x + (y - x) * t;
    }
    const double x = a.toDouble();
    const double y = b.toDouble();
    return x + (y - x) * t;
}

const QString transformKey = QStringLiteral("transform");

// How many layers are drawing their view into an offscreen picture right now. On the window and
// in a grab Qt opens a painter for each effect alone; into a picture it draws through one painter
// of the picture's, handed on to the effects of the views inside, which no effect may close.
int picturesDrawing = 0;

} // namespace

QTransform qnScaleAbout(QPointF c, qreal sx, qreal sy)
{
    // Qt maps p by p * T: translate(-c), scale, translate(+c), in that order.
    return QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(sx, sy)
        * QTransform::fromTranslate(c.x(), c.y());
}

// --- QNAnimation

QNAnimation::QNAnimation(QString keyPath, QVariantList values, double seconds, Timing timing)
    : m_keyPath(std::move(keyPath))
    , m_values(std::move(values))
    , m_seconds(seconds)
    , m_timing(timing)
{
    setStartValue(0.0);
    setEndValue(1.0);
    setEasingCurve(QEasingCurve::Linear);
    m_now = m_values.value(0);
}

QNAnimation* QNAnimation::basic(const QString& keyPath, QVariant from, QVariant to, double duration, QNCurve curve)
{
    auto* a = new QNAnimation(keyPath, {from, to}, duration, Timing::curve);
    a->m_curve = curve;
    return a;
}

QNAnimation* QNAnimation::spring(const QString& keyPath, QVariant from, QVariant to, QNSpring spring)
{
    auto* a = new QNAnimation(keyPath, {from, to}, spring.settlingDuration(), Timing::spring);
    a->m_spring = spring;
    return a;
}

QNAnimation* QNAnimation::keyframes(const QString& keyPath, QVariantList values, double duration)
{
    return new QNAnimation(keyPath, std::move(values), duration, Timing::keyframes);
}

QVariant QNAnimation::valueAt(double p) const
{
    p = std::clamp(p, 0.0, 1.0);
    if (m_values.size() < 2)
        return m_values.value(0);
    switch (m_timing) {
    case Timing::curve:
        return mix(m_values[0], m_values[1], m_curve.value(p));
    case Timing::spring:
        return mix(m_values[0], m_values[1], p >= 1 ? 1.0 : m_spring.value(p * m_seconds));
    case Timing::keyframes: {
        const double scaled = p * double(m_values.size() - 1);
        const int i = std::min(int(scaled), int(m_values.size()) - 2);
        return mix(m_values[i], m_values[i + 1], scaled - i);
    }
    }
    return m_values.value(0);
}

QVariant QNAnimation::presentation() const
{
    return m_now;
}

// --- QNSlowClock

// Steps the animations of one slow pace from one timer, so that all of them move in the same turn
// of the event loop and the views they touch repaint once together.
class QNSlowClock : public QObject {
public:
    static QNSlowClock* at(int ms, bool make = true)
    {
        static QHash<int, QPointer<QNSlowClock>> clocks;
        QPointer<QNSlowClock>& clock = clocks[ms];
        if (!clock && make)
            clock = new QNSlowClock(ms);
        return clock;
    }

    void join(QNAnimation* a)
    {
        if (!m_members.contains(a))
            m_members.append(a);
        if (!m_timer.isActive())
            m_timer.start();
    }

    void leave(QNAnimation* a)
    {
        m_members.removeAll(a);
        if (m_members.isEmpty())
            m_timer.stop();
    }

private:
    explicit QNSlowClock(int ms)
        : QObject(QCoreApplication::instance())
    {
        m_timer.setInterval(ms);
        m_timer.setTimerType(Qt::CoarseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const QList<QNAnimation*> now = m_members; // a step may end an animation
            for (QNAnimation* a : now)
                if (m_members.contains(a))
                    a->step();
        });
    }

    QTimer m_timer;
    QList<QNAnimation*> m_members;
};

// --- QNAnimation, running

QNAnimation::~QNAnimation()
{
    if (m_stepping)
        if (QNSlowClock* clock = QNSlowClock::at(frameMs, false))
            clock->leave(this);
}

void QNAnimation::begin()
{
    const int passMs = std::max(1, int(std::lround(m_seconds * 1000)));
    const int cycleMs = autoreverses ? 2 * passMs : passMs;
    setDuration(cycleMs);
    if (std::isinf(repeatCount))
        setLoopCount(-1);
    else
        setLoopCount(std::max(1, int(std::ceil(repeatCount))));
    // Begun again (`restart`), it keeps its connection and its delay's timer.
    connect(this, &QAbstractAnimation::finished, this, &QNAnimation::finish, Qt::UniqueConnection);
    const auto go = [this] {
        m_waiting = false;
        run();
    };
    if (beginDelay > 0) {
        if (!m_delay) {
            m_delay = new QTimer(this);
            m_delay->setSingleShot(true);
            connect(m_delay, &QTimer::timeout, this, go);
        }
        m_delay->start(int(std::lround(beginDelay * 1000)));
    } else {
        go();
    }
}

void QNAnimation::restart(QVariantList values, double delay)
{
    stop();
    if (m_delay)
        m_delay->stop();
    if (m_stepping) {
        m_stepping = false;
        QNSlowClock::at(frameMs)->leave(this);
    }
    m_values = std::move(values);
    beginDelay = delay;
    m_done = false;
    m_waiting = true;
    m_now = m_values.value(0);
    begin();
}

void QNAnimation::run()
{
    if (frameMs > 0) {
        m_stepping = true;
        m_ran = 0;
        m_clock.start();
        show(0);
        QNSlowClock::at(frameMs)->join(this);
    } else {
        start();
    }
    // Motion without end runs only while someone can see it; motion that ends runs its course.
    if (std::isinf(repeatCount))
        watchWindow();
}

void QNAnimation::finish()
{
    if (m_stepping) {
        m_stepping = false;
        QNSlowClock::at(frameMs)->leave(this);
    }
    m_done = true;
    m_now = valueAt(autoreverses ? 0.0 : 1.0);
    emit ticked();
    emit completed(true);
}

void QNAnimation::step()
{
    const qint64 t = m_ran + m_clock.elapsed();
    const int cycle = duration();
    if (loopCount() >= 0 && t >= qint64(cycle) * loopCount()) {
        finish();
        return;
    }
    show(int(t % cycle));
}

void QNAnimation::updateCurrentValue(const QVariant&)
{
    show(currentLoopTime());
}

void QNAnimation::show(int loopTime)
{
    const int passMs = std::max(1, int(std::lround(m_seconds * 1000)));
    double p;
    if (autoreverses)
        p = loopTime <= passMs ? double(loopTime) / passMs : double(2 * passMs - loopTime) / passMs;
    else
        p = double(loopTime) / passMs;
    m_now = valueAt(p);
    emit ticked();
}

// Follows the view the animation moves (the first widget up from its layer) and that view's
// window, so the clock stops while the window is hidden or minimised and goes on when it shows.
void QNAnimation::watchWindow()
{
    QObject* o = parent();
    while (o && !o->isWidgetType())
        o = o->parent();
    auto* view = static_cast<QWidget*>(o);
    if (!view)
        return;
    if (m_watched != view) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = view;
        view->installEventFilter(this);
    }
    QWidget* window = view->window();
    if (m_watchedWindow != window) {
        if (m_watchedWindow && m_watchedWindow != view)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window;
        if (window != view)
            window->installEventFilter(this);
    }
    setSeen(view->isVisible() && window->isVisible() && !window->isMinimized());
}

bool QNAnimation::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::WindowStateChange:
        if (!m_done)
            watchWindow();
        break;
    default:
        break;
    }
    return QVariantAnimation::eventFilter(watched, event);
}

void QNAnimation::setSeen(bool seen)
{
    if (seen != m_unseen || m_done)
        return;
    m_unseen = !seen;
    if (m_stepping) {
        QNSlowClock* clock = QNSlowClock::at(frameMs);
        if (m_unseen) {
            m_ran += m_clock.elapsed();
            clock->leave(this);
        } else {
            m_clock.restart();
            clock->join(this);
        }
    } else if (m_unseen && state() == Running) {
        pause();
    } else if (!m_unseen && state() == Paused) {
        resume();
    }
}

// --- QNLayer

QNLayer::QNLayer(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
{
    m_model.insert(transformKey, QVariant::fromValue(QTransform()));
    m_model.insert(QStringLiteral("opacity"), 1.0);
    m_model.insert(QStringLiteral("strokeStart"), 0.0);
    m_model.insert(QStringLiteral("strokeEnd"), 1.0);
}

QNLayer::~QNLayer()
{
    // Sublayers are QObject children and die after this body: cut them loose first, so none
    // reaches back into this layer's list while it is being destroyed.
    for (QNLayer* l : std::as_const(m_sublayers))
        l->m_super = nullptr;
    if (m_super)
        m_super->m_sublayers.removeAll(this);
}

QNLayer* QNLayer::of(const QWidget* view)
{
    if (!view)
        return nullptr;
    return view->findChild<QNLayer*>(QStringLiteral("qn.layer"), Qt::FindDirectChildrenOnly);
}

QNLayer* QNLayer::ensure(QWidget* view)
{
    if (!view)
        return nullptr;
    if (QNLayer* existing = of(view))
        return existing;
    auto* layer = new QNLayer(QString(), view);
    layer->setObjectName(QStringLiteral("qn.layer"));
    layer->m_view = view;
    view->setGraphicsEffect(new QNLayerEffect(layer));
    return layer;
}

QVariant QNLayer::value(const QString& key) const
{
    return m_model.value(key);
}

void QNLayer::setValue(const QString& key, const QVariant& v)
{
    m_model.insert(key, v);
    touch();
}

QVariant QNLayer::presentation(const QString& key) const
{
    QVariant v = m_model.value(key);
    for (const auto& [k, a] : m_animations) {
        if (a->keyPath() != key)
            continue;
        if (a->isWaiting() && !a->fillBackwards)
            continue;
        if (a->isDone() && !(a->fillForwards && !a->removedOnCompletion))
            continue;
        v = a->presentation();
    }
    return v;
}

QTransform QNLayer::presentationTransform() const
{
    QTransform t = presentation(transformKey).value<QTransform>();
    const QRectF bounds = (m_view && !m_super) ? QRectF(m_view->rect()) : QRectF(QPointF(), frame.size());
    for (const auto& [k, a] : m_animations) {
        if ((a->isWaiting() && !a->fillBackwards) || (a->isDone() && !(a->fillForwards && !a->removedOnCompletion)))
            continue;
        if (a->keyPath() == QLatin1String("transform.scale")) {
            const qreal s = a->presentation().toReal();
            t = qnScaleAbout(bounds.center(), s, s) * t;
        } else if (a->keyPath() == QLatin1String("transform.translation.x")) {
            t = t * QTransform::fromTranslate(a->presentation().toReal(), 0);
        }
    }
    return t;
}

qreal QNLayer::presentationOpacity() const
{
    return presentation(QStringLiteral("opacity")).toReal();
}

void QNLayer::add(QNAnimation* animation, const QString& key)
{
    remove(key);
    animation->setParent(this);
    m_animations.append({key, animation});
    connect(animation, &QNAnimation::ticked, this, &QNLayer::touch);
    connect(animation, &QNAnimation::completed, this, [this, animation] {
        if (animation->removedOnCompletion) {
            for (qsizetype i = 0; i < m_animations.size(); ++i) {
                if (m_animations[i].second == animation) {
                    m_animations.removeAt(i);
                    animation->deleteLater();
                    break;
                }
            }
        }
        touch();
    });
    animation->begin();
    touch();
}

bool QNLayer::again(const QString& key, QVariantList values, double delay)
{
    QNAnimation* a = animation(key);
    if (!a)
        return false;
    a->restart(std::move(values), delay);
    touch();
    return true;
}

void QNLayer::remove(const QString& key)
{
    for (qsizetype i = 0; i < m_animations.size(); ++i) {
        if (m_animations[i].first == key) {
            QNAnimation* a = m_animations[i].second;
            m_animations.removeAt(i);
            a->disconnect(this);
            a->stop();
            a->deleteLater();
            touch();
            return;
        }
    }
}

QNAnimation* QNLayer::animation(const QString& key) const
{
    for (const auto& [k, a] : m_animations)
        if (k == key)
            return a;
    return nullptr;
}

QStringList QNLayer::animationKeys() const
{
    QStringList keys;
    for (const auto& [k, a] : m_animations)
        keys << k;
    return keys;
}

void QNLayer::addSublayer(QNLayer* layer)
{
    layer->removeFromSuperlayer();
    layer->setParent(this);
    layer->m_super = this;
    layer->m_view = m_view;
    m_sublayers.append(layer);
    connect(layer, &QNLayer::changed, this, &QNLayer::touch);
    touch();
}

void QNLayer::removeFromSuperlayer()
{
    if (!m_super)
        return;
    QNLayer* old = m_super;
    old->m_sublayers.removeAll(this);
    disconnect(this, nullptr, old, nullptr);
    m_super = nullptr;
    old->touch();
}

QList<QNLayer*> QNLayer::sublayersNamed(const QString& name) const
{
    QList<QNLayer*> found;
    for (QNLayer* l : m_sublayers)
        if (l->name() == name)
            found << l;
    return found;
}

bool QNLayer::isPlain() const
{
    return m_animations.isEmpty() && m_sublayers.isEmpty() && !mask && !(shadowOpacity > 0)
        && presentationOpacity() >= 1 && presentationTransform().isIdentity();
}

void QNLayer::drawSublayers(QPainter& painter) const
{
    for (const QNLayer* l : m_sublayers) {
        painter.save();
        painter.translate(l->frame.topLeft());
        painter.setTransform(l->presentationTransform(), true);
        painter.setOpacity(painter.opacity() * l->presentationOpacity());
        if (l->draw)
            l->draw(painter, *l);
        l->drawSublayers(painter);
        painter.restore();
    }
}

void QNLayer::touch()
{
    emit changed();
    if (m_view && !m_super) {
        m_view->update();
        QNLayerEffect::changedUnder(m_view);
    }
}

// --- QNLayerEffect

QNLayerEffect::QNLayerEffect(QNLayer* layer)
    : m_layer(layer)
{
    m_lastPadding = padding();
    connect(layer, &QNLayer::changed, this, &QNLayerEffect::follow);
    follow();
}

// A view drawn through an effect is drawn into a picture of itself and its children first, on
// every repaint of anything behind it; a view inside another such view cannot even open its own
// painter then. So the effect is on only while the layer has something of its own to show.
void QNLayerEffect::follow()
{
    const bool wanted = m_layer && !m_layer->isPlain();
    if (!wanted)
        forget();
    if (wanted != isEnabled())
        setEnabled(wanted);
    else
        update();
}

qreal QNLayerEffect::padding() const
{
    // Room for a shadow and for a view that scales up or moves a little.
    if (!m_layer)
        return m_lastPadding;
    return m_layer->shadowOpacity > 0 ? m_layer->shadowRadius * 2 + 20 : 12;
}

QRectF QNLayerEffect::boundingRectFor(const QRectF& rect) const
{
    const qreal pad = padding();
    return rect.adjusted(-pad, -pad, pad, pad);
}

void QNLayerEffect::draw(QPainter* painter)
{
    if (!m_layer) {
        drawSource(painter);
        return;
    }
    m_lastPadding = padding();
    // A view of no width or height (not laid out yet while a stagger starts) has nothing to show;
    // asking Qt for its picture would only print warnings about a paint device of no size.
    if (sourceBoundingRect(Qt::LogicalCoordinates).isEmpty())
        return;
    const QTransform transform = m_layer->presentationTransform();
    const qreal opacity = m_layer->presentationOpacity();
    // Wholly transparent (a view waiting to fade in): nothing of it, its shadow or its sublayers
    // would show, so no picture of it is made.
    if (opacity <= 0)
        return;
    // A layer at rest draws its view straight onto the window. Only a moved, faded or masked
    // view needs the offscreen picture of itself, and Qt keeps no such picture for a widget: it
    // would be rendered afresh, children and all, every time anything behind the view repaints.
    const bool atRest = transform.isIdentity() && opacity >= 1 && !m_layer->mask;
    const auto open = [&] {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setTransform(transform, true);
        painter->setOpacity(painter->opacity() * opacity);
    };
    open();
    drawShadow(*painter);
    if (atRest && picturesDrawing == 0) {
        painter->restore();
        drawSourceLetGo(painter);
        open();
    } else if (atRest) {
        drawSource(painter);
    } else {
        ++picturesDrawing;
        drawPicture(*painter);
        --picturesDrawing;
    }
    m_layer->drawSublayers(*painter);
    painter->restore();
}

void QNLayerEffect::drawShadow(QPainter& painter) const
{
    if (!(m_layer->shadowOpacity > 0 && m_layer->shadowColor.alpha() > 0))
        return;
    // A soft shadow in rings: cheap, and enough for a floating panel. Offsets are y up.
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    const QColor c = m_layer->shadowColor;
    const int rings = std::max(1, int(m_layer->shadowRadius / 2));
    const QPointF shift(m_layer->shadowOffset.x(), -m_layer->shadowOffset.y());
    for (int i = rings; i >= 1; --i) {
        const qreal grow = m_layer->shadowRadius * i / rings;
        QColor ring = c;
        ring.setAlphaF(float(c.alphaF() * m_layer->shadowOpacity / (rings * 1.6)));
        QPainterPath path;
        path.addRoundedRect(bounds.translated(shift).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
            m_layer->cornerRadius + grow / 2, m_layer->cornerRadius + grow / 2);
        painter.fillPath(path, ring);
    }
}

// Qt draws the view, and every view inside it, with painters of their own on the device this
// painter is open on. A view inside that is drawn through an effect of its own (a row rising into
// a card that shows a tick) opens its painter on that device directly, which fails while this one
// holds it, and the view is left out. So the painter is closed while Qt draws, and opened again on
// the same device, clip and place for what is drawn above the view.
void QNLayerEffect::drawSourceLetGo(QPainter* painter)
{
    QPaintDevice* device = painter->device();
    QPaintEngine* engine = painter->paintEngine();
    const QRegion clip = engine->systemClip();
    const QTransform place = painter->worldTransform();
    painter->end();
    drawSource(painter);
    engine->setSystemClip(clip);
    painter->begin(device);
    painter->setWorldTransform(place);
}

// Kept no longer than this, whatever happens: a change that reaches the view by no event (a
// child's own timer repainting it) shows within this time.
constexpr int keptMs = 250;

void QNLayerEffect::changedUnder(const QWidget* view)
{
    for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* effect = qobject_cast<QNLayerEffect*>(w->graphicsEffect()))
            effect->forget();
}

void QNLayerEffect::contentChanged(const QWidget* view)
{
    if (!view)
        return;
    if (auto* effect = qobject_cast<QNLayerEffect*>(view->graphicsEffect()))
        effect->forget();
    changedUnder(view);
}

// A picture may be kept while the motion ends by itself: endless motion (a pulse, a shimmer) runs
// over views that go on changing beneath it.
bool QNLayerEffect::mayKeep() const
{
    if (m_layer->mask)
        return false;
    const QStringList keys = m_layer->animationKeys();
    return std::none_of(keys.begin(), keys.end(), [this](const QString& key) {
        const QNAnimation* a = m_layer->animation(key);
        return a && std::isinf(a->repeatCount);
    });
}

// Every widget in the view tells the effect of what happens to it; anything but painting and the
// event loop's own traffic may change what it shows, and the kept picture is let go.
void QNLayerEffect::watch(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool QNLayerEffect::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::Timer:
    case QEvent::MetaCall:
    case QEvent::DeferredDelete:
    case QEvent::ChildPolished:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::UpdateRequest:
    case QEvent::ToolTip:
    case QEvent::StatusTip:
    case QEvent::WhatsThis:
    case QEvent::QueryWhatsThis:
        break;
    case QEvent::Move:
        // The picture is of the view in its own coordinates: the view moving as a whole (a list
        // placing its rows while they rise) shows the same picture elsewhere. A view inside it
        // moving changes what the picture holds.
        if (watched != m_layer->view())
            forget();
        break;
    case QEvent::ChildAdded:
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
            watch(static_cast<QWidget*>(child));
        forget();
        break;
    default:
        forget();
        break;
    }
    return QGraphicsEffect::eventFilter(watched, event);
}

void QNLayerEffect::sourceChanged(ChangeFlags)
{
    forget();
}

void QNLayerEffect::drawPicture(QPainter& painter)
{
    QPoint offset;
    QPixmap pixmap;
    const bool keep = mayKeep();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QRect bounds = sourceBoundingRect(Qt::LogicalCoordinates).toAlignedRect();
    const bool fresh = m_layer->reportsChanges || m_keptAge.elapsed() < keptMs;
    if (keep && !m_kept.isNull() && fresh && m_kept.devicePixelRatio() == ratio
        && m_keptBounds == bounds) {
        pixmap = m_kept;
        offset = m_keptOffset;
    } else {
        if (keep && !m_watching && m_layer->view()) {
            watch(m_layer->view());
            m_watching = true;
        }
        forget();
        pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        // Kept only now that it is drawn: what drawing it sent (a first layout, a move) is in it.
        if (keep) {
            m_kept = pixmap;
            m_keptOffset = offset;
            m_keptBounds = bounds;
            m_keptAge.start();
        }
    }
    if (!m_layer->mask) {
        painter.drawPixmap(offset, pixmap);
        return;
    }
    // Shimmering text: a band of full alpha over the text at 0.45, moving with position.x.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal w = m_layer->mask->width() / 3;
    const qreal cx = m_layer->presentation(QStringLiteral("position.x")).toReal();
    const qreal left = cx - 1.5 * w - offset.x();
    QLinearGradient band(left, 0, left + 3 * w, 0);
    band.setColorAt(0.4, QColor(255, 255, 255, 115));
    band.setColorAt(0.5, Qt::white);
    band.setColorAt(0.6, QColor(255, 255, 255, 115));
    QPainter ip(&image);
    ip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    ip.fillRect(QRectF(QPointF(0, 0), QSizeF(image.size()) / image.devicePixelRatio()), band);
    ip.end();
    painter.drawImage(offset, image);
}
