/*
 * Plays short motions on widgets (press, lift, pop, slide, fade, shake, working outline, shimmer,
 * success mark, flying ghost, counting label) by putting animations on the widgets' layers. A
 * typical routine takes the view's layer, works out a start and an end value, and adds an
 * animation under a fixed "qn." key, so a second call replaces the first instead of stacking on
 * it. Larger effects build sublayers whose draw functions read presentation values on each paint.
 * With reduced motion a routine goes straight to its end state, shows a still form or does
 * nothing, and completion callbacks still run. Layers own their animations, and delayed work is
 * tied to an object that cancels it by dying.
 */
#include "design/motion/QNMotion.h"

#include "design/tokens/QNColor.h"
#include "platform/Appearance.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace QNMotion {

namespace {

const QString kTransform = QStringLiteral("transform");
const QString kOpacity = QStringLiteral("opacity");
// Sublayers are found again by these two names, so the routine that adds them and the code that
// clears them must use the same constant.
const QString kWorking = QStringLiteral("qn.working");
const QString kShimmer = QStringLiteral("qn.shimmer");

QVariant tv(const QTransform& t)
{
    return QVariant::fromValue(t);
}

// Kit views are layer-backed from creation; their layer (and its graphics effect) is made on first
// use. Other widgets have a layer only once a routine that turns one on has run.
QNLayer* layerIfBacked(QWidget* view)
{
    // Null means the caller does nothing: a plain widget is not given a graphics effect just
    // because a routine was called on it.
    if (!view)
        return nullptr;
    if (QNLayer* layer = QNLayer::of(view))
        return layer;
    if (view->property("qnLayerBacked").toBool())
        return QNLayer::ensure(view);
    return nullptr;
}

// Qt's widgets count y downwards: every view here is what the rules call flipped.
constexpr bool flipped = true;

// Runs the body once after the delay, rounded to whole milliseconds (0.6 becomes 600). The guard
// is the timer's context object, so if it is destroyed first the body never runs.
void later(QObject* guard, double seconds, std::function<void()> body)
{
    QTimer::singleShot(int(std::lround(seconds * 1000)), guard, std::move(body));
}

// Draws the part of a path between two fractions of its length.
void strokePart(QPainter& p, const QPainterPath& path, qreal from, qreal to)
{
    // Callers may pass fractions beyond the ends: the working trace asks for 0.9 to 1.1 near the
    // end of a pass and gets 0.9 to 1, so the segment shrinks into the end of the path and does
    // not wrap round.
    from = std::clamp<qreal>(from, 0, 1);
    to = std::clamp<qreal>(to, 0, 1);
    if (to <= from)
        return;
    // The full range draws the path itself, which keeps its true curves and its closed join; the
    // sampling below only approximates them with straight pieces.
    if (from <= 0 && to >= 1) {
        p.drawPath(path);
        return;
    }
    QPainterPath part;
    // One straight piece for each half percent of the length, and at least two: a fifth of the
    // path gives about 40 pieces.
    const int steps = std::max(2, int((to - from) * 200));
    part.moveTo(path.pointAtPercent(from));
    for (int i = 1; i <= steps; ++i)
        part.lineTo(path.pointAtPercent(from + (to - from) * i / steps));
    p.drawPath(part);
}

} // namespace

bool isStill()
{
    return Appearance::shared().reduceMotion();
}

// Searches the whole tree below the root, so a count in a nested label is found too. A finished
// timer that still awaits deletion is not counted, because it is no longer active.
bool isCounting(const QObject* root)
{
    if (!root)
        return false;
    const QList<QTimer*> timers = root->findChildren<QTimer*>(QLatin1String(countingTimerName));
    return std::any_of(timers.begin(), timers.end(), [](const QTimer* t) { return t->isActive(); });
}

// With Qt's row vectors the left factor applies first: centre to the origin, grow by 3%, shift 2
// points up the screen, then back. For bounds of 100 by 40 the corner (0, 0) lands at (-1.5,
// -2.6). Not lifted is the exact identity.
QTransform liftTransform(const QRectF& bounds, bool up, bool isFlipped)
{
    if (!up)
        return {};
    const QPointF c = bounds.center();
    return QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(1.03, 1.03)
        * QTransform::fromTranslate(0, isFlipped ? -2 : 2) * QTransform::fromTranslate(c.x(), c.y());
}

// The offset that pushes a view out by d towards the given edge. Flipped, top gives (0, -d) and
// bottom (0, d); left and right do not depend on the flip.
QPointF slideOffset(Edge edge, qreal d, bool isFlipped)
{
    const qreal f = isFlipped ? -1 : 1;
    switch (edge) {
    case Edge::left:
        return {-d, 0};
    case Edge::right:
        return {d, 0};
    case Edge::top:
        return {0, d * f};
    case Edge::bottom:
        return {0, -d * f};
    }
    return {};
}

// Reads the number a label shows by keeping only its digits and dots: "1,234.5 MB" becomes 1234.5.
// Digits of other scripts are turned into ASCII first. Text without a number, or with two dots
// among its digits, gives 0.
double countStart(const QString& text)
{
    QString kept;
    for (const QChar c : text) {
        if (c.isDigit())
            kept += QChar(u'0' + c.digitValue());
        else if (c == u'.')
            kept += c;
    }
    bool ok = false;
    const double v = kept.toDouble(&ok);
    return ok ? v : 0;
}

// Corners of the tick in a square of side s, y up. For s = 100 they are (30, 52), (44, 38) and
// (72, 66); the caller must flip them before painting in Qt's coordinates.
QList<QPointF> tickPoints(qreal s)
{
    return {{0.30 * s, 0.52 * s}, {0.44 * s, 0.38 * s}, {0.72 * s, 0.66 * s}};
}

// The control point lies midway between the two centres and 60 points above the higher top edge. A
// quadratic curve is pulled towards this point but does not pass through it, so the flight peaks
// lower than that.
QPointF flyControl(const QRectF& from, const QRectF& to)
{
    // y up: the bottom edge is y, the top edge y + height.
    const qreal top = std::max(from.y() + from.height(), to.y() + to.height());
    return {(from.center().x() + to.center().x()) / 2, top + 60};
}

// A given radius is used as it is, even below 14; the minimum applies only to the layer's own
// radius, so 0 gives 14 and 20 stays 20.
qreal workingRadius(std::optional<qreal> given, qreal layerCornerRadius)
{
    return given ? *given : std::max<qreal>(14, layerCornerRadius);
}

void scale(QWidget* view, qreal factor)
{
    QNLayer* layer = QNLayer::ensure(view);
    if (!layer)
        return;
    // A factor of 1 uses the exact identity, not a composed matrix, because a layer counts as
    // plain only with the identity transform.
    const QTransform target = factor == 1 ? QTransform() : qnScaleAbout(QRectF(view->rect()).center(), factor, factor);
    // Read before the model value changes, so the spring sets out from where the view is on
    // screen, even in the middle of an earlier motion.
    const QTransform start = layer->presentationTransform();
    layer->setTransform(target);
    if (isStill())
        return;
    layer->add(QNAnimation::spring(kTransform, tv(start), tv(target), {16, 340, 1}), QStringLiteral("qn.scale"));
}

// Shrinks to 97% and springs back `fast` seconds later. The release starts from whatever scale has
// been reached by then, so it need not wait for the first spring to settle.
void press(QWidget* view)
{
    if (!view)
        return;
    scale(view, 0.97);
    QPointer<QWidget> guard(view);
    later(view, fast, [guard] {
        if (guard)
            scale(guard, 1);
    });
}

void lift(QWidget* view, bool up)
{
    QNLayer* layer = QNLayer::ensure(view);
    if (!layer)
        return;
    const QTransform target = liftTransform(QRectF(view->rect()), up, flipped);
    const QTransform start = layer->presentationTransform();
    layer->setTransform(target);
    if (isStill())
        return;
    layer->add(QNAnimation::spring(kTransform, tv(start), tv(target), {17, 320, 1}), QStringLiteral("qn.lift"));
}

// Clears the shadow whatever colour and sizes are passed, as those parameters are not read. A
// widget that is not layer-backed is left alone.
void glow(QWidget* view, const QColor&, float, qreal)
{
    if (QNLayer* layer = layerIfBacked(view)) {
        layer->shadowOpacity = 0;
        // Shadow settings are plain fields, so writing them notifies no one; this call has to
        // follow the last write for the view's effect to learn of them.
        layer->changedDirectly();
    }
}

void float_(QWidget* view, int level)
{
    QNLayer* layer = QNLayer::ensure(view);
    if (!layer)
        return;
    // The shadow falls outside the view's bounds, so the layer must not clip to them.
    layer->masksToBounds = false;
    layer->shadowColor = QN::shadow().resolve(QN::effectiveLook(view));
    layer->shadowOpacity = 1;
    // Offsets are y up, so the negative values drop the shadow below the view. Levels under 3 get
    // the small shadow, 3 and above the large one.
    layer->shadowOffset = level < 3 ? QPointF(0, -6) : QPointF(0, -18);
    layer->shadowRadius = level < 3 ? 14 : 32;
    layer->changedDirectly();
}

void popIn(QWidget* view, QPointF from, double delay)
{
    QNLayer* layer = QNLayer::ensure(view);
    if (!layer)
        return;
    if (isStill()) {
        // Without the fade the view must still end up visible, even if its model opacity was
        // lower.
        layer->setOpacity(1);
        return;
    }
    // The anchor is given y up; Qt's y runs down.
    const QPointF anchor(from.x() * view->width(), (1 - from.y()) * view->height());
    auto* spring
        = QNAnimation::spring(kTransform, tv(qnScaleAbout(anchor, 0.94, 0.94)), tv(QTransform()), {20, 360, 1});
    spring->beginDelay = delay;
    // Without the backwards fill the view would show at full size during the delay and then jump
    // to 94%.
    spring->fillBackwards = true;
    layer->add(spring, QStringLiteral("qn.popIn"));
    auto* fadeIn = QNAnimation::basic(kOpacity, 0.0, 1.0, 0.2);
    fadeIn->beginDelay = delay;
    fadeIn->fillBackwards = true;
    layer->add(fadeIn, QStringLiteral("qn.popInFade"));
}

void enter(QWidget* view, qreal dx, qreal dy)
{
    if (isStill())
        return;
    QNLayer* layer = layerIfBacked(view);
    if (!layer)
        return;
    // The scale applies first and the shift second, so dx and dy are full screen distances and are
    // not reduced by the 0.98.
    const QTransform start
        = qnScaleAbout(QRectF(view->rect()).center(), 0.98, 0.98) * QTransform::fromTranslate(dx, dy);
    layer->add(QNAnimation::spring(kTransform, tv(start), tv(QTransform()), {20, 300, 1}), QStringLiteral("qn.enter"));
    layer->add(QNAnimation::basic(kOpacity, 0.0, 1.0, 0.2), QStringLiteral("qn.enterFade"));
}

void stagger(const QList<QWidget*>& views, qreal rise, double delay)
{
    if (isStill() || views.isEmpty())
        return;
    for (qsizetype i = 0; i < views.size(); ++i) {
        QNLayer* layer = QNLayer::ensure(views[i]);
        if (!layer)
            continue;
        // The delay follows the position in the list, so a view skipped for want of a layer still
        // leaves its gap in the rhythm.
        const double begin = delay + double(i) * step;
        // Start `rise` points lower on screen: down is +y here.
        const QVariant low = tv(QTransform::fromTranslate(0, flipped ? rise : -rise));
        // A view still rising from the last stagger (a list's tiles at each key of a search) rises
        // again in the motion it has.
        if (!layer->again(QStringLiteral("qn.stagger"), {low, tv(QTransform())}, begin)) {
            auto* spring = QNAnimation::spring(kTransform, low, tv(QTransform()), {20, 320, 1});
            spring->beginDelay = begin;
            spring->fillBackwards = true;
            layer->add(spring, QStringLiteral("qn.stagger"));
        }
        // Asked separately from the rise: the two animations have their own durations, so the fade
        // may already be gone while the spring still runs.
        if (!layer->again(QStringLiteral("qn.staggerFade"), {0.0, 1.0}, begin)) {
            auto* fadeIn = QNAnimation::basic(kOpacity, 0.0, 1.0, 0.2);
            fadeIn->beginDelay = begin;
            fadeIn->fillBackwards = true;
            layer->add(fadeIn, QStringLiteral("qn.staggerFade"));
        }
    }
}

// Starts the view shifted out towards the edge, by its own width or height unless a distance is
// given, and eases it to the identity. The model transform is not touched: a view 200 wide coming
// from the left is shown at -200 first but already rests in place.
void slideIn(QWidget* view, Edge from, std::optional<qreal> distance, double delay)
{
    if (isStill())
        return;
    QNLayer* layer = QNLayer::ensure(view);
    if (!layer)
        return;
    const bool across = from == Edge::left || from == Edge::right;
    const qreal d = distance ? *distance : (across ? view->width() : view->height());
    const QPointF offset = slideOffset(from, d, flipped);
    auto* a = QNAnimation::basic(
        kTransform, tv(QTransform::fromTranslate(offset.x(), offset.y())), tv(QTransform()), slow, QNCurve::slideIn());
    a->beginDelay = delay;
    a->fillBackwards = true;
    layer->add(a, QStringLiteral("qn.slideIn"));
}

void slideOut(QWidget* view, Edge to, std::function<void()> done)
{
    QNLayer* layer = layerIfBacked(view);
    // The callback runs here at once, before the function returns, so callers must be ready for it
    // both now and later.
    if (!layer || isStill()) {
        if (done)
            done();
        return;
    }
    const bool across = to == Edge::left || to == Edge::right;
    const QPointF offset = slideOffset(to, across ? view->width() : view->height(), flipped);
    auto* a = QNAnimation::basic(kTransform, tv(layer->presentationTransform()),
        tv(QTransform::fromTranslate(offset.x(), offset.y())), 0.256, QNCurve::slideOut());
    // Both settings are needed: the last value is kept only if the animation stays on the layer.
    // The model transform still says the view is at rest, so without them it would jump back into
    // sight when the slide ends.
    a->fillForwards = true;
    a->removedOnCompletion = false;
    // Connected before the animation is added, so no completion can be missed. The view is the
    // context, so the callback does not run once the view is gone.
    if (done)
        QObject::connect(a, &QNAnimation::completed, view, [done] { done(); });
    layer->add(a, QStringLiteral("qn.slideOut"));
}

void fade(QWidget* target, qreal alpha, double duration, std::function<void()> done)
{
    if (!target)
        return;
    const double seconds = isStill() ? 0 : duration;
    // A top-level window fades through its own window opacity; any other widget fades through its
    // layer.
    if (target->isWindow()) {
        if (seconds <= 0) {
            target->setWindowOpacity(alpha);
            if (done)
                done();
            return;
        }
        // No start value is set, so Qt starts from the opacity the window has when the animation
        // starts. The target owns the animation, which deletes itself when it stops.
        auto* a = new QPropertyAnimation(target, "windowOpacity", target);
        a->setDuration(int(std::lround(seconds * 1000)));
        a->setEndValue(alpha);
        QObject::connect(a, &QPropertyAnimation::finished, target, [done] {
            if (done)
                done();
        });
        a->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    QNLayer* layer = QNLayer::ensure(target);
    // Taken before the model is set, so a fade reversed halfway continues from the opacity on
    // screen.
    const qreal start = layer->presentationOpacity();
    layer->setOpacity(alpha);
    if (seconds <= 0) {
        // A fade still running would go on covering the new model opacity, so it is taken off.
        layer->remove(QStringLiteral("qn.fade"));
        if (done)
            done();
        return;
    }
    auto* a = QNAnimation::basic(kOpacity, start, alpha, seconds, QNCurve::easeInOut());
    if (done)
        QObject::connect(a, &QNAnimation::completed, target, [done] { done(); });
    layer->add(a, QStringLiteral("qn.fade"));
}

// Dims the layer from full opacity to 0.35 in 0.9 seconds and back, without end. Removing the old
// animation comes first because it is also the whole of switching off.
void pulse(QNLayer* layer, bool on)
{
    if (!layer)
        return;
    layer->remove(QStringLiteral("qn.pulse"));
    if (!on || isStill())
        return;
    auto* a = QNAnimation::basic(kOpacity, 1.0, 0.35, 0.9, QNCurve::easeInOut());
    a->autoreverses = true;
    a->repeatCount = qnForever;
    layer->add(a, QStringLiteral("qn.pulse"));
}

void stopWorking(QWidget* view)
{
    QNLayer* layer = QNLayer::of(view);
    if (!layer)
        return;
    // This list is a copy, so taking sublayers off the layer inside the loop does not disturb the
    // iteration.
    const QList<QNLayer*> found = layer->sublayersNamed(kWorking);
    if (found.isEmpty())
        return;
    for (QNLayer* l : found) {
        // Out of the name at once, so a new outline never counts the one fading away.
        l->setName(QStringLiteral("qn.working.out"));
        if (isStill()) {
            l->removeFromSuperlayer();
            l->deleteLater();
            continue;
        }
        // Starts from the opacity on screen, since the track may be anywhere in its breathing
        // between 0.55 and 1, and holds 0 until the layer is removed so it cannot flash back.
        auto* out = QNAnimation::basic(kOpacity, l->presentationOpacity(), 0.0, 0.2);
        out->fillForwards = true;
        out->removedOnCompletion = false;
        QObject::connect(out, &QNAnimation::completed, l, [l] {
            l->removeFromSuperlayer();
            // The animation sending this signal belongs to the layer, so the layer must not be
            // destroyed until control is back in the event loop.
            l->deleteLater();
        });
        l->add(out, QStringLiteral("out"));
    }
}

void working(QWidget* view, double times, std::optional<qreal> radius)
{
    QNLayer* layer = QNLayer::ensure(view);
    if (!layer)
        return;
    // Earlier outlines are renamed and sent off first, so calling again replaces the outline.
    stopWorking(view);
    const qreal r = workingRadius(radius, layer->cornerRadius);
    // Half of the 2 point line lies outside the path, so an inset of 1 puts its outer edge exactly
    // on the view's edge.
    const QRectF box = QRectF(view->rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    const QNLook look = QN::effectiveLook(view);
    const QColor trackColor = QN::accentSoft().resolve(look);
    const QColor traceColor = QN::accent().resolve(look);

    auto* track = new QNLayer(kWorking);
    track->frame = QRectF(view->rect());
    // Path and colour are copied into the drawing, so the outline keeps the size and look the view
    // had at this call; after a resize it has to be started again.
    track->draw = [path, trackColor](QPainter& p, const QNLayer&) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(trackColor, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    auto* trace = new QNLayer(kWorking);
    trace->frame = QRectF(view->rect());
    trace->shadowColor = traceColor;
    trace->shadowOpacity = 0.6;
    trace->shadowRadius = 6;
    trace->shadowOffset = {0, 0};
    trace->draw = [path, traceColor](QPainter& p, const QNLayer& l) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        const qreal from = l.presentation(QStringLiteral("strokeStart")).toReal();
        const qreal to = l.presentation(QStringLiteral("strokeEnd")).toReal();
        // A wide, faint stroke under the sharp one makes the glow along the segment; its alpha is
        // 0.6 times 0.35, or 0.21.
        QColor soft = traceColor;
        soft.setAlphaF(0.6f * 0.35f);
        p.setPen(QPen(soft, 6, Qt::SolidLine, Qt::RoundCap));
        strokePart(p, path, from, to);
        p.setPen(QPen(traceColor, 2, Qt::SolidLine, Qt::RoundCap));
        strokePart(p, path, from, to);
    };
    layer->addSublayer(track);
    layer->addSublayer(trace);
    // The still form is the complete outline, set through the model values with nothing running.
    if (isStill()) {
        trace->setValue(QStringLiteral("strokeStart"), 0.0);
        trace->setValue(QStringLiteral("strokeEnd"), 1.0);
        return;
    }
    // One lit segment running along the outline: its end leads its start by a fifth.
    auto* end = QNAnimation::basic(QStringLiteral("strokeEnd"), 0.2, 1.2, 1.8);
    end->repeatCount = times;
    auto* start = QNAnimation::basic(QStringLiteral("strokeStart"), 0.0, 1.0, 1.8);
    start->repeatCount = times;
    trace->add(end, QStringLiteral("trace"));
    trace->add(start, QStringLiteral("trace.start"));
    // The track breathes without end even when `times` is finite; stopWorking is what takes it
    // away.
    auto* breathe = QNAnimation::basic(kOpacity, 0.55, 1.0, 0.9);
    breathe->autoreverses = true;
    breathe->repeatCount = qnForever;
    track->add(breathe, QStringLiteral("breathe"));
}

void shimmerText(QLabel* label, bool on)
{
    // Switching off only looks for an existing layer, so it never creates one just to clear it.
    QNLayer* layer = on ? QNLayer::ensure(label) : QNLayer::of(label);
    if (!layer)
        return;
    layer->mask.reset();
    layer->remove(QStringLiteral("qn.shimmerText"));
    if (!on || isStill())
        return;
    const qreal w = label->width();
    // The mask is three widths wide and starts one width to the left. For a label 100 wide it
    // spans -100 to 200 with its centre at 50, the resting position set next, and the animation
    // moves from -50 to 150. The width is read once, here.
    layer->mask = QRectF(-w, 0, w * 3, label->height());
    layer->setValue(QStringLiteral("position.x"), w * 0.5);
    auto* a = QNAnimation::basic(QStringLiteral("position.x"), w * -0.5, w * 1.5, 1.6);
    a->repeatCount = qnForever;
    layer->add(a, QStringLiteral("qn.shimmerText"));
}

void shimmer(QWidget* view, bool on)
{
    QNLayer* layer = on ? QNLayer::ensure(view) : QNLayer::of(view);
    if (!layer)
        return;
    // Old bands go whether switching on or off, so a view never carries two.
    for (QNLayer* l : layer->sublayersNamed(kShimmer)) {
        l->removeFromSuperlayer();
        l->deleteLater();
    }
    if (!on || isStill())
        return;
    const qreal w = view->width();
    const qreal h = view->height();
    const QColor band = QN::hover().resolve(QN::effectiveLook(view));
    auto* g = new QNLayer(kShimmer);
    g->frame = QRectF(0, 0, w, h);
    g->setValue(QStringLiteral("position.x"), -w / 2); // the centre of a band at x = -width
    g->draw = [w, h, band](QPainter& p, const QNLayer& l) {
        const qreal cx = l.presentation(QStringLiteral("position.x")).toReal();
        const QRectF r(cx - w / 2, 0, w, h);
        QLinearGradient grad(r.left(), 0, r.right(), 0);
        grad.setColorAt(0, Qt::transparent);
        grad.setColorAt(0.5, band);
        grad.setColorAt(1, Qt::transparent);
        p.fillRect(r, grad);
    };
    layer->addSublayer(g);
    // The band is as wide as the view. With a width of 200 its centre runs from -100, where it
    // covers -200 to 0, to 300, where it covers 200 to 400; both ends are out of sight, so the
    // jump at each repeat does not show.
    auto* a = QNAnimation::basic(QStringLiteral("position.x"), w * -0.5, w * 1.5, 1.3);
    a->repeatCount = qnForever;
    g->add(a, QStringLiteral("shimmer"));
}

void success(QWidget* view, qreal s)
{
    QNLayer* layer = QNLayer::ensure(view);
    if (!layer)
        return;
    const QNLook look = QN::effectiveLook(view);
    QColor fillColor = QN::ok().resolve(look);
    fillColor.setAlphaF(0.14f);
    const QColor stroke = QN::ok().resolve(look);
    auto* circle = new QNLayer(QStringLiteral("qn.success"));
    circle->frame = QRectF(QRectF(view->rect()).center() - QPointF(s / 2, s / 2), QSizeF(s, s));
    circle->draw = [s, fillColor](QPainter& p, const QNLayer&) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fillColor);
        p.drawEllipse(QRectF(0, 0, s, s));
    };
    auto* tick = new QNLayer(QStringLiteral("qn.tick"));
    tick->frame = QRectF(0, 0, s, s);
    QPainterPath path;
    const QList<QPointF> pts = tickPoints(s);
    // The tick is stated y up; flip it into the layer's y-down space.
    path.moveTo(pts[0].x(), s - pts[0].y());
    for (int i = 1; i < pts.size(); ++i)
        path.lineTo(pts[i].x(), s - pts[i].y());
    tick->draw = [path, stroke, s](QPainter& p, const QNLayer& l) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(stroke, 0.07 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        strokePart(p, path, 0, l.presentation(QStringLiteral("strokeEnd")).toReal());
    };
    // The tick hangs under the circle, so taking the circle off its layer takes the tick along.
    circle->addSublayer(tick);
    layer->addSublayer(circle);
    // The circle can be destroyed before the timer fires, so the removal goes through a weak
    // pointer.
    QPointer<QNLayer> guard(circle);
    auto removeLater = [guard](double seconds, QObject* owner) {
        later(owner, seconds, [guard] {
            if (guard) {
                guard->removeFromSuperlayer();
                guard->deleteLater();
            }
        });
    };
    // The still mark stays for 1.2 seconds and then goes without a fade.
    if (isStill()) {
        removeLater(1.2, layer);
        return;
    }
    circle->add(QNAnimation::spring(QStringLiteral("transform.scale"), 0.4, 1.0, {12, 300, 1}), QStringLiteral("pop"));
    auto* drawIn = QNAnimation::basic(QStringLiteral("strokeEnd"), 0.0, 1.0, 0.32, QNCurve::draw());
    // The stroke starts shortly after the circle begins to pop and is complete at 0.44 seconds;
    // the backwards fill keeps it undrawn until then.
    drawIn->beginDelay = 0.12;
    drawIn->fillBackwards = true;
    tick->add(drawIn, QStringLiteral("draw"));
    auto* out = QNAnimation::basic(kOpacity, 1.0, 0.0, fadeOut);
    // The fade starts at 1.1 seconds and the removal comes at 1.5, so `fadeOut` must stay within
    // 0.4 seconds or the end of the fade is cut off. The forwards fill keeps the mark invisible in
    // between.
    out->beginDelay = 1.1;
    out->fillForwards = true;
    out->removedOnCompletion = false;
    circle->add(out, QStringLiteral("out"));
    removeLater(1.5, layer);
}

// Flies a picture of the view along a curve to the target, leaving the view itself in place. The
// target must be in the window's coordinates, and the window must be an ancestor of the view for
// the mapping to hold.
void fly(QWidget* view, const QRectF& target, QWidget* window)
{
    if (!view || !window || isStill())
        return;
    const QPixmap snapshot = view->grab();
    if (snapshot.isNull())
        return;
    // A click-through overlay over the window carries the ghost; it goes with the ghost.
    auto* overlay = new QWidget(window);
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setGeometry(window->rect());
    overlay->show();
    overlay->raise();
    QNLayer* layer = QNLayer::ensure(overlay);
    const QRectF from(view->mapTo(window, QPointF(0, 0)), QSizeF(view->size()));
    // The path rule is stated y up: convert both rectangles, take the control point, convert back.
    const qreal H = window->height();
    // In a window 600 high, a rectangle at y 100 and 40 high gets y 460 and its top edge at 500.
    // If that is the higher of the two, the control point is at 560, which converts back to 40: 60
    // points above the rectangle on screen.
    auto up = [H](const QRectF& r) { return QRectF(r.x(), H - r.y() - r.height(), r.width(), r.height()); };
    const QPointF controlUp = flyControl(up(from), up(target));
    const QPointF control(controlUp.x(), H - controlUp.y());
    // The ghost ends at the target's width but never below 8%: from 200 to 24 gives 0.12, while
    // 200 to 10 is raised to 0.08. A source no wider than 1 skips the division, which would fail
    // at zero.
    const qreal endScale = std::max(0.08, from.width() > 1 ? target.width() / from.width() : target.width());
    auto* ghost = new QNLayer(QStringLiteral("qn.fly"));
    ghost->frame = QRectF(window->rect());
    ghost->setValue(QStringLiteral("fly"), 0.0);
    const QPointF a = from.center();
    const QPointF b = target.center();
    ghost->draw = [snapshot, from, a, b, control, endScale](QPainter& p, const QNLayer& l) {
        const qreal t = l.presentation(QStringLiteral("fly")).toReal();
        const qreal u = 1 - t;
        // A quadratic Bézier curve: t = 0 is the view's centre, t = 1 the target's, and halfway
        // the point is a quarter of each plus half of the control point.
        const QPointF at = u * u * a + 2 * u * t * control + t * t * b;
        const qreal sc = 1 + (endScale - 1) * t;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Multiplied into the painter's own opacity; the ghost fades to a fifth, not to nothing,
        // by the time it lands.
        p.setOpacity(p.opacity() * (1 - 0.8 * t));
        // Moving before scaling puts the origin at the point on the curve, so a rectangle drawn
        // about the origin shrinks around its own centre.
        p.translate(at);
        p.scale(sc, sc);
        const QRectF r(-from.width() / 2, -from.height() / 2, from.width(), from.height());
        QPainterPath clip;
        clip.addRoundedRect(r, 10, 10);
        p.setClipPath(clip);
        // The source rectangle is in the pixmap's device pixels and r in logical points, so the
        // picture keeps its size on high density screens.
        p.drawPixmap(r, snapshot, QRectF(snapshot.rect()));
        p.restore();
    };
    layer->addSublayer(ghost);
    auto* anim = QNAnimation::basic(QStringLiteral("fly"), 0.0, 1.0, 0.55, QNCurve::fly());
    // The flight ends at 0.55 seconds and the overlay goes at 0.6. Without holding the last value,
    // the model value 0 would show the ghost back at its start in between.
    anim->fillForwards = true;
    anim->removedOnCompletion = false;
    ghost->add(anim, QStringLiteral("fly"));
    QPointer<QWidget> guard(overlay);
    later(window, 0.6, [guard] {
        if (guard)
            guard->deleteLater();
    });
}

void countUp(QLabel* label, double target, std::function<QString(double)> format, double duration)
{
    if (!label || !format)
        return;
    // One count at a time: a count still running from an earlier value would go on writing it
    // over the new one and end on the old figure.
    for (QTimer* earlier : label->findChildren<QTimer*>(QLatin1String(countingTimerName), Qt::FindDirectChildrenOnly)) {
        // Deletion waits for the event loop, so the timer is stopped explicitly; from here on it
        // neither writes nor counts as running.
        earlier->stop();
        earlier->deleteLater();
    }
    if (isStill()) {
        label->setText(format(target));
        return;
    }
    // Starts from the figure in the label, so a count that was cut short goes on from what is
    // being shown.
    const double start = countStart(label->text());
    auto* timer = new QTimer(label);
    timer->setObjectName(QLatin1String(countingTimerName));
    timer->setInterval(1000 / 60);
    // The tick lambda is copied into the connection and outlives this call, so the clock is shared
    // with it. Progress comes from elapsed time and not from the number of ticks, so late ticks do
    // not lengthen the count.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto tick = [label, timer, clock, start, target, format, duration] {
        const double elapsed = clock->elapsed() / 1000.0;
        // A duration of zero or less gives the final figure on the first tick and avoids the
        // division. The cap makes t exactly 1 at the end, which the stop test below relies on.
        const double t = duration <= 0 ? 1.0 : std::min(1.0, elapsed / duration);
        label->setText(format(start + (target - start) * qnEaseOutCubic(t)));
        if (t >= 1) {
            timer->stop();
            timer->deleteLater();
        }
    };
    // The label is the context and also the timer's parent, so the raw pointers in the lambda are
    // not used after the label is gone.
    QObject::connect(timer, &QTimer::timeout, label, tick);
    timer->start();
}

void shake(QWidget* view)
{
    if (isStill())
        return;
    QNLayer* layer = layerIfBacked(view);
    if (!layer)
        return;
    // Six evenly spaced offsets over 0.32 seconds make five moves of 0.064 seconds each, swinging
    // less each time. The first and last are 0, so the view neither jumps at the start nor ends
    // out of place.
    layer->add(
        QNAnimation::keyframes(QStringLiteral("transform.translation.x"), {0.0, -7.0, 6.0, -4.0, 3.0, 0.0}, 0.32),
        QStringLiteral("qn.shake"));
}

} // namespace QNMotion
