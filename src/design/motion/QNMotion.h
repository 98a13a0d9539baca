#pragma once
// The kit's motion routines. Each sets the view's model state at once (so it rests there whatever
// happens to the animation) and, unless the person asked to reduce motion, adds an animation from
// where the view is now. Main thread only.
#include "design/motion/QNLayer.h"

#include <QPointF>
#include <QRectF>
#include <functional>

class QLabel;
class QWidget;

namespace QNMotion {

constexpr double fast = 0.12;
constexpr double base = 0.2;
constexpr double slow = 0.32;
constexpr double quick = 0.18;
constexpr double glowTime = 0.22;
constexpr double fadeOut = 0.28;
constexpr double step = 0.035;

enum class Edge { left, right, top, bottom };

// Whether motion is reduced (our setting or the desktop's).
bool isStill();

// The timers of a count-up under way carry this name; isCounting tells whether one runs under
// `root`, so a view whose layers are still will change yet.
inline constexpr char countingTimerName[] = "qn.counting";
bool isCounting(const QObject* root);

void scale(QWidget* view, qreal factor);
void press(QWidget* view);
void lift(QWidget* view, bool up);
void glow(QWidget* view, const QColor& color = {}, float opacity = 0, qreal radius = 0);
void float_(QWidget* view, int level = 2); // "float" is a C++ keyword
void popIn(QWidget* view, QPointF from = {0.5, 0.5}, double delay = 0);
void enter(QWidget* view, qreal dx = 0, qreal dy = -8);
void stagger(const QList<QWidget*>& views, qreal rise = 8, double delay = 0);
void slideIn(QWidget* view, Edge from, std::optional<qreal> distance = std::nullopt, double delay = 0);
void slideOut(QWidget* view, Edge to, std::function<void()> done = {});
// For a top-level window this fades the window's opacity, else the view's layer.
void fade(QWidget* target, qreal alpha, double duration = 0.18, std::function<void()> done = {});
void pulse(QNLayer* layer, bool on);
void working(QWidget* view, double times = qnForever, std::optional<qreal> radius = std::nullopt);
void stopWorking(QWidget* view);
void shimmerText(QLabel* label, bool on);
void shimmer(QWidget* view, bool on);
void success(QWidget* view, qreal size = 56);
void fly(QWidget* view, const QRectF& target, QWidget* window);
void countUp(QLabel* label, double target, std::function<QString(double)> format, double duration = 0.7);
void shake(QWidget* view);

// Pure geometry (y up where the rule is stated so; Qt's widgets are flipped).
QTransform liftTransform(const QRectF& bounds, bool up, bool flipped);
QPointF slideOffset(Edge edge, qreal distance, bool flipped);
// The start number of a count-up: the digits and points of the text, 0 when none read.
double countStart(const QString& text);
// The success tick's three points for a size, y up.
QList<QPointF> tickPoints(qreal size);
// The fly path's control point (y up).
QPointF flyControl(const QRectF& from, const QRectF& to);
// The working outline's corner radius.
qreal workingRadius(std::optional<qreal> given, qreal layerCornerRadius);

} // namespace QNMotion
