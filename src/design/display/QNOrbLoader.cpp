/*
 * Draws an animated orb: points on a turning sphere, links between near neighbours, and a ring
 * around them. The point cloud is computed once per loader, and each frame is derived afresh from
 * elapsed() and phases(), so skipped frames do no harm. The timer only asks for repaints. run()
 * decides whether it may tick, which takes a visible, exposed window, motion that is allowed and
 * no pause. watch() filters the host window's events so that this decision is made again when the
 * window's state changes.
 */
#include "design/display/QNOrbLoader.h"
#include "design/messages/QNAnnounce.h"

#include "platform/SeamSlots.h"
#include "text/VaultL.h"
#include "design/motion/QNMotion.h"

#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double kModulus = 233280;

// A linear congruential sequence whose every value is an exact whole number in a double.
struct Sequence {
    // The fixed seed gives each loader the same sequence, beginning with 11 * 9301 + 49297 =
    // 151608. Products stay near 2.2 billion, far below the limit of exact whole numbers in a
    // double.
    double s = 11;
    double next()
    {
        s = std::fmod(s * 9301 + 49297, kModulus);
        return s;
    }
};

} // namespace

// The result depends on the size only through the point count. The order of the next() calls is
// part of the shape: five for each point, then one for each link kept. An added or moved call
// changes the whole figure.
QNOrbLoader::Geometry QNOrbLoader::geometry(qreal size)
{
    const int n = size > 60 ? 46 : 12;
    Sequence seq;
    Geometry g;
    for (int k = 0; k < n; ++k) {
        // Separate declarators are evaluated from left to right, which fixes who gets which value;
        // as arguments of one call their order would be open.
        const double r1 = seq.next(), r2 = seq.next(), r3 = seq.next(), r4 = seq.next(), r5 = seq.next();
        // An even spread of heights with an even spread of angles covers the sphere evenly. The
        // first value, 151608, gives y0 of about 0.30 and a circle of radius 0.95 at that height.
        const double y0 = r1 / kModulus * 2 - 1;
        const double theta = r2 / kModulus * 2 * M_PI;
        const double rho = std::sqrt(1 - y0 * y0);
        g.points.append({std::cos(theta) * rho * 0.82, y0 * 0.82, std::sin(theta) * rho * 0.82,
            (r3 / kModulus - 0.5) * 3.2, (r4 / kModulus - 0.5) * 3.2, r5 / kModulus * 0.5});
    }
    for (int i = 0; i < n; ++i) {
        // Lists every index but i: with n = 4 and i = 1 it holds 0, 2, 3.
        QList<int> others(n - 1);
        std::iota(others.begin(), others.begin() + i, 0);
        std::iota(others.begin() + i, others.end(), i + 1);
        const Point& p = g.points[i];
        auto d2 = [&](int j) {
            const Point& q = g.points[j];
            return (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z);
        };
        // Squared distances order just as distances do. The stable sort leaves equally distant
        // points in index order, so the links come out the same each time.
        std::stable_sort(others.begin(), others.end(), [&](int a, int b) { return d2(a) < d2(b); });
        for (int t = 0; t < std::min<int>(2, int(others.size())); ++t) {
            const int j = others[t];
            // Of the two nearest points, only those with a higher index are linked from here, so a
            // pair that choose each other gets one link instead of two.
            if (i < j)
                g.links.append({i, j, seq.next() / kModulus});
        }
    }
    return g;
}

qreal QNOrbLoader::ease(qreal x)
{
    if (x < 0)
        return 0;
    if (x > 1)
        return 1;
    // Fast at first, then slowing: 0.5 gives 0.875.
    return 1 - std::pow(1 - x, 3);
}

QNOrbLoader::Phases QNOrbLoader::phases(Mode mode, double t, qreal progress)
{
    switch (mode) {
    case Mode::assemble:
        // The three shares overlap: the first runs from 0.15 to 1.55 s, the second from 0.9 to 1.9
        // and the third from 1.3 to 2.2.
        return {ease((t - 0.15) / 1.4), ease(t - 0.9), ease((t - 1.3) / 0.9)};
    case Mode::progress:
        // The first share runs ahead and is full at a progress of about 0.87.
        return {std::min(progress * 1.15, 1.0), progress, progress};
    case Mode::spin:
        break;
    }
    return {1, 1, 1};
}

// Returned by reference so that the test can be replaced, which then holds for all loaders. The
// default also answers false for a window without a native handle.
std::function<bool(QWidget*)>& QNOrbLoader::onScreen()
{
    static std::function<bool(QWidget*)> test = [](QWidget* window) {
        if (!window || !window->isVisible() || window->isMinimized())
            return false;
        const QWindow* handle = window->windowHandle();
        return handle && handle->isExposed();
    };
    return test;
}

Clock& QNOrbLoader::clock()
{
    static Clock clock;
    return clock;
}

// Taken on the first call and then fixed. Spinning loaders count from it, so those created at
// different moments turn in step.
double QNOrbLoader::epoch()
{
    static const double zero = clock().steadySeconds();
    return zero;
}

const QImage& QNOrbLoader::glow()
{
    static const QImage sprite = [] {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // The gradient reaches zero alpha at the sprite's edge, and beyond that in the corners, so
        // no square outline shows.
        QRadialGradient g(QPointF(32, 32), 32);
        g.setColorAt(0.00, QColor::fromRgbF(1, 1, 1, 1));
        g.setColorAt(0.18, QColor::fromRgbF(0.75, 0.78, 1, 0.9));
        g.setColorAt(0.45, QColor::fromRgbF(0.43, 0.49, 1, 0.3));
        g.setColorAt(1.00, QColor::fromRgbF(0.43, 0.49, 1, 0));
        p.fillRect(image.rect(), g);
        return image;
    }();
    return sprite;
}

QNOrbLoader::QNOrbLoader(qreal size, Mode mode, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_mode(mode)
    , m_geometry(geometry(size))
{
    m_start = mode == Mode::spin ? epoch() : clock().steadySeconds();
    setFixedSize(int(std::lround(size)), int(std::lround(size)));
    QNAccessibility::setRole(this, QAccessible::ProgressBar);
    setAccessibleName(VaultL::t(QStringLiteral("Working"), QStringLiteral("جارٍ العمل")));
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &QNOrbLoader::tick);
    ready();
}

QNOrbLoader::~QNOrbLoader()
{
    m_timer.stop();
    unwatch();
}

QSize QNOrbLoader::sizeHint() const
{
    return size();
}

void QNOrbLoader::setMode(Mode mode)
{
    m_mode = mode;
    restart();
}

void QNOrbLoader::setProgress(qreal progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    // Progress is read in progress mode only; in other modes the value is kept for a later
    // setMode().
    if (m_mode == Mode::progress)
        update();
}

void QNOrbLoader::setOnAccent(bool on)
{
    m_onAccent = on;
    update();
}

double QNOrbLoader::elapsed() const
{
    // When motion is off, 10 s is past the end of the assembly at 2.2 s, so the orb is drawn
    // complete.
    if (QNMotion::isStill())
        return 10;
    return m_frozen ? *m_frozen : clock().steadySeconds() - m_start;
}

void QNOrbLoader::restart()
{
    m_start = m_mode == Mode::spin ? epoch() : clock().steadySeconds();
    m_frozen.reset();
    update();
    run();
}

void QNOrbLoader::pause()
{
    m_frozen = clock().steadySeconds() - m_start;
    m_timer.stop();
}

void QNOrbLoader::resume()
{
    if (m_frozen) {
        // Moves the start so that time continues where it stopped: frozen at 3 s and resumed at
        // clock 50, it becomes 47. A spinning loader resumed this way lags behind the others until
        // restart().
        m_start = clock().steadySeconds() - *m_frozen;
        m_frozen.reset();
    }
    run();
}

bool QNOrbLoader::canTick() const
{
    // Without a parent, window() returns the loader itself; there is no host window to appear in,
    // so it does not tick.
    QWidget* w = window();
    // isVisible() is false when the view or any ancestor is hidden.
    return w && w != this && isVisible() && onScreen()(w);
}

// Can be called at any time to bring the timer into line with the present state. A timer already
// running is left alone, so repeated calls do not keep putting off its next tick.
void QNOrbLoader::run()
{
    if (canTick() && !QNMotion::isStill() && !m_frozen) {
        if (m_timer.isActive())
            return;
        // Widths from 40 get 30 frames a second, a tick each 33 ms; smaller orbs get 15, one each
        // 66 ms.
        const int fps = width() >= 40 ? 30 : 15;
        m_timer.start(1000 / fps);
        return;
    }
    m_timer.stop();
    // One last repaint shows the paused or still state.
    update();
}

void QNOrbLoader::tick()
{
    // Checked again on each tick; once stopped here, only a later run() starts the timer again.
    if (canTick()) {
        ++m_frames;
        update();
    } else {
        m_timer.stop();
    }
}

void QNOrbLoader::watch()
{
    QWidget* w = window();
    if (w == this)
        w = nullptr;
    if (w == m_watched)
        return;
    unwatch();
    if (!w)
        return;
    m_watched = w;
    w->installEventFilter(this);
    // A window has no handle until it becomes native; the WinIdChange case in eventFilter() picks
    // it up then.
    if (QWindow* handle = w->windowHandle()) {
        m_watchedHandle = handle;
        handle->installEventFilter(this);
        m_windowWatches << connect(handle, &QWindow::screenChanged, this, [this] {
            m_timer.stop();
            run();
        });
    }
}

// Undoes watch(), so that a window the loader has left no longer drives its timer.
void QNOrbLoader::unwatch()
{
    for (const auto& c : m_windowWatches)
        disconnect(c);
    m_windowWatches.clear();
    if (m_watched)
        m_watched->removeEventFilter(this);
    if (m_watchedHandle)
        m_watchedHandle->removeEventFilter(this);
    m_watched = nullptr;
    m_watchedHandle = nullptr;
}

bool QNOrbLoader::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_watched || watched == m_watchedHandle) {
        switch (e->type()) {
        case QEvent::Expose:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
            // The window was covered, uncovered, minimised, restored, shown or hidden: decide afresh.
            m_timer.stop();
            // A filter sees the event before the window has handled it, when visibility and
            // exposure may still have their old values. Queuing run() lets it judge the new state.
            QMetaObject::invokeMethod(
                this, [this] { run(); }, Qt::QueuedConnection);
            break;
        case QEvent::WinIdChange:
            // The window got its native handle only now; watch that too.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The window itself is the same, so watch() alone would return early and miss
                    // the new handle.
                    unwatch();
                    watch();
                    run();
                },
                Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QNKitView<QWidget>::eventFilter(watched, e);
}

bool QNOrbLoader::event(QEvent* e)
{
    const bool result = QNKitView<QWidget>::event(e);
    switch (e->type()) {
    case QEvent::ParentChange:
        watch();
        run();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        watch();
        run();
        break;
    default:
        break;
    }
    return result;
}

void QNOrbLoader::paintStep()
{
    m_accent = QN::accent().resolved().toRgb();
}

void QNOrbLoader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const QPointF c = QRectF(rect()).center();
    // At a width of 100 this is 40: the points stay within 32.8 of the centre and the ring lies at
    // 44.8, inside the widget.
    const qreal R = 0.4 * w;
    const double t = elapsed();
    const Phases ph = phases(m_mode, t, m_progress);
    const QColor accent = m_accent;
    const QColor main = m_onAccent ? QColor(Qt::white) : accent;
    const QColor teal = QColor::fromRgbF(0.165, 0.616, 0.682);
    auto withAlpha = [](QColor col, qreal a) {
        col.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
        return col;
    };

    // 1. Shading of the sphere.
    if (w > 30) {
        p.save();
        QPainterPath clip;
        clip.addEllipse(c, 1.02 * R, 1.02 * R);
        p.setClipPath(clip);
        QRadialGradient g(c, 1.05 * R, c + QPointF(-0.35 * R, -0.4 * R), 0.1 * R);
        g.setColorAt(0, QColor::fromRgbF(0.47, 0.53, 1.0, float(0.28 * ph.form)));
        g.setColorAt(0.6, QColor::fromRgbF(0.16, 0.2, 0.43, float(0.22 * ph.form)));
        g.setColorAt(1, QColor::fromRgbF(0.04, 0.05, 0.09, 0));
        p.fillRect(QRectF(c.x() - 1.05 * R, c.y() - 1.05 * R, 2.1 * R, 2.1 * R), g);
        p.restore();
    }

    // 2. Projection.
    const auto& pts = m_geometry.points;
    const int n = int(pts.size());
    QList<QPointF> place(n);
    QList<qreal> depth(n), gather(n);
    // One turn takes about 18 s. The points are turned about the vertical axis first and then
    // tipped by the constant 0.35 radians, about 20 degrees.
    const qreal theta = 0.35 * t;
    const qreal tilt = 0.35;
    for (int i = 0; i < n; ++i) {
        const Point& pt = pts[i];
        const qreal x1 = pt.x * std::cos(theta) + pt.z * std::sin(theta);
        const qreal z1 = pt.z * std::cos(theta) - pt.x * std::sin(theta);
        const qreal y2 = pt.y * std::cos(tilt) - z1 * std::sin(tilt);
        depth[i] = pt.y * std::sin(tilt) + z1 * std::cos(tilt);
        // In progress mode points appear one by one: at progress 0.5 the form is 0.575, which
        // shows 7 of 12. Otherwise each point starts after its own delay of less than 0.5, and the
        // factor 1.6 brings even the latest one home when the form reaches 1.
        const qreal g = m_mode == Mode::progress ? (qreal(i) / n < ph.form ? 1 : 0) : ease(1.6 * ph.form - pt.d);
        gather[i] = g;
        // Blends from the scattered starting place to the projected place on the sphere.
        place[i] = c + g * QPointF(x1 * R, y2 * R) + (1 - g) * QPointF(pt.fx * R, pt.fy * R);
    }

    // 3. Links, and the sparks running along strong ones.
    for (const Link& l : m_geometry.links) {
        // A link is only as strong as its less gathered end, so none leads to a point that is not
        // there.
        const qreal s = std::min(gather[l.a], gather[l.b]) * ph.links;
        if (s <= 0.01)
            continue;
        const qreal m = (depth[l.a] + depth[l.b]) / 2 + 1;
        QPen pen(withAlpha(main, (m * 0.45 * 0.5 + 0.25) * s), std::max(0.006 * w, 0.6));
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(place[l.a], place[l.b]);
        if (w > 30 && s > 0.95) {
            // The spark crosses its link in about 1.7 s and starts over; the link's phase keeps
            // the sparks from moving together.
            const qreal f = std::fmod(l.phase + 0.6 * t, 1.0);
            const QPointF at = place[l.a] + (place[l.b] - place[l.a]) * (f < 0 ? f + 1 : f);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(Qt::white, (m * 0.6 * 0.5 + 0.4) * 0.9));
            p.drawEllipse(at, 0.009 * w, 0.009 * w);
            p.setBrush(Qt::NoBrush);
        }
    }

    // 4. Points.
    p.setPen(Qt::NoPen);
    const QImage& sprite = glow();
    for (int i = 0; i < n; ++i) {
        if (gather[i] <= 0.01)
            continue;
        // Greater depth gives a larger and more opaque point, which makes it look nearer.
        const qreal k = (depth[i] + 1) * 0.5;
        const qreal alpha = (k * 0.65 + 0.35) * std::min(gather[i], 1.0);
        const qreal r = std::max((k * 0.009 + 0.007) * w, 0.8);
        if (w > 30 && !sprite.isNull()) {
            p.setOpacity(std::clamp(alpha, 0.0, 1.0));
            // Much wider than the plain disc of radius r, because the sprite fades towards its
            // edge.
            const qreal side = 7 * r;
            p.drawImage(QRectF(place[i].x() - side / 2, place[i].y() - side / 2, side, side), sprite);
            p.setOpacity(1);
        } else {
            p.setBrush(withAlpha(k > 0.6 ? QColor(Qt::white) : main, alpha));
            p.drawEllipse(place[i], r, r);
        }
    }

    // 5. Ring.
    if (ph.ring <= 0)
        return;
    const qreal ringR = 1.12 * R;
    const QRectF box(c.x() - ringR, c.y() - ringR, 2 * ringR, 2 * ringR);
    qreal sweep = 2 * M_PI * ph.ring;
    // Progress fills clockwise from the top: at 0.25 the sweep is a quarter turn and the head
    // stands at three o'clock.
    qreal head = sweep - M_PI / 2;
    if (m_mode != Mode::progress) {
        // In the other modes the arc covers at most nine tenths of the circle and its head goes
        // round in about 3.9 s.
        head = 1.6 * t;
        sweep = std::min(ph.ring, 1.0) * 2 * M_PI * 0.9;
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(main, 0.18 * ph.ring), std::max(0.005 * w, 0.6)));
    p.drawEllipse(box);
    // Angles grow clockwise on screen here (y runs down); Qt's arcs take degrees counter-clockwise.
    auto arc = [&](qreal from, qreal to, const QColor& col, qreal width) {
        QPen pen(col, width);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        const qreal startDeg = -from * 180 / M_PI;
        const qreal spanDeg = -(to - from) * 180 / M_PI;
        // Qt counts in sixteenths of a degree: from the top to three o'clock is a start of 1440
        // and a span of -1440.
        p.drawArc(box, int(std::lround(startDeg * 16)), int(std::lround(spanDeg * 16)));
    };
    // Shorter arcs get fewer segments, but at least 8. A sweep of 0.9 turns gives 32 at a width of
    // 100 and 14 at 60 or less.
    const int N = std::max(8, int(sweep / (2 * M_PI) * (w > 60 ? 36 : 16)));
    const qreal L = std::max(0.018 * w, 1.2);
    for (int j = 0; j < N; ++j) {
        const qreal f = qreal(j) / N;
        QColor col = accent;
        if (f < 0.5) {
            const qreal b = 2 * f;
            col = QColor::fromRgbF(float(teal.redF() + (accent.redF() - teal.redF()) * b),
                float(teal.greenF() + (accent.greenF() - teal.greenF()) * b),
                float(teal.blueF() + (accent.blueF() - teal.blueF()) * b));
        }
        // The extra 0.01 radians overlap the next segment and hide the seam. Opacity rises from 0
        // at the tail and is full from 0.625 of the arc onwards.
        arc(head - sweep + sweep * f, head - sweep + sweep * (j + 1) / N + 0.01, withAlpha(col, std::min(1.6 * f, 1.0)),
            L);
    }
    if (w > 30)
        arc(head - 0.35 * sweep, head, withAlpha(accent, 0.35), 3.2 * L);
}

RARIV_LONE_SLOT(QNOrbLoader::onScreen)
