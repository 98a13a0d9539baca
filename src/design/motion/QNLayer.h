#pragma once
// The motion layer of a widget: model values (where the view rests), animations that run over
// them, and named sublayers drawn above the content. Routines set the model value at once, so a
// test reads where a view ends without waiting; the presentation value is what is on screen now.
#include "design/motion/QNTiming.h"

#include <QColor>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QTransform>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <limits>
#include <optional>

class QNLayer;

// One animation of a layer value ("transform", "opacity", "transform.scale",
// "transform.translation.x", "strokeStart", "strokeEnd", "position.x").
class QNAnimation : public QVariantAnimation {
    Q_OBJECT
public:
    enum class Timing { curve, spring, keyframes };

    // A basic animation along a cubic curve.
    static QNAnimation* basic(
        const QString& keyPath, QVariant from, QVariant to, double duration, QNCurve curve = QNCurve::linear());
    // A spring whose duration is its own settling duration.
    static QNAnimation* spring(const QString& keyPath, QVariant from, QVariant to, QNSpring spring);
    // Evenly spaced values over the duration.
    static QNAnimation* keyframes(const QString& keyPath, QVariantList values, double duration);

    QString keyPath() const { return m_keyPath; }
    Timing timing() const { return m_timing; }
    QVariant from() const { return m_values.value(0); }
    QVariant to() const { return m_values.value(m_values.size() - 1); }
    QVariantList values() const { return m_values; }
    double seconds() const { return m_seconds; } // one pass
    QNSpring springParameters() const { return m_spring; }
    QNCurve curve() const { return m_curve; }

    double beginDelay = 0; // seconds after being added
    bool fillBackwards = false; // show the first value while waiting
    bool fillForwards = false; // keep the last value once finished...
    bool removedOnCompletion = true; // ...only when not removed
    double repeatCount = 1; // infinity repeats without end
    bool autoreverses = false;
    // Slow motion steps at a lower rate: at most one frame every frameMs milliseconds (0: every
    // frame of the display). Animations of the same pace step together, so their views repaint
    // once for all of them.
    int frameMs = 0;

    bool isWaiting() const { return m_waiting; }
    bool isDone() const { return m_done; }
    // The value now: before its begin (with fill backwards) the first value, after its end the last.
    QVariant presentation() const;
    // The value at a linear progress of one pass, in [0, 1].
    QVariant valueAt(double progress) const;

    // Starts the clock (after the begin delay). Called by the layer.
    void begin();
    // Runs from the start again over other values after another delay, as a new animation of the
    // same timing would: what a layer asks of one it holds (`QNLayer::again`).
    void restart(QVariantList values, double delay);
    // Whether its clock stands still because no one can see it (an endless animation whose window
    // is hidden or minimised waits there, and goes on where it stopped once the window shows).
    bool isPausedUnseen() const { return m_unseen; }

    ~QNAnimation() override;

signals:
    void ticked();
    void completed(bool finished);

protected:
    void updateCurrentValue(const QVariant& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class QNSlowClock;
    QNAnimation(QString keyPath, QVariantList values, double seconds, Timing timing);
    void show(int loopTime);
    void finish();
    void step();
    void run();
    void watchWindow();
    void setSeen(bool seen);
    QPointer<QWidget> m_watched;
    QPointer<QWidget> m_watchedWindow;
    QElapsedTimer m_clock; // a stepped animation's time since it last started or went on
    qint64 m_ran = 0; // ...and the time it ran before that
    bool m_stepping = false;
    bool m_unseen = false;
    QString m_keyPath;
    QVariantList m_values;
    double m_seconds;
    Timing m_timing;
    QNSpring m_spring;
    QNCurve m_curve = QNCurve::linear();
    QVariant m_now;
    bool m_waiting = true;
    bool m_done = false;
    QTimer* m_delay = nullptr;
};

class QNLayer : public QObject {
    Q_OBJECT
public:
    // The layer of a view, or none when it has none.
    static QNLayer* of(const QWidget* view);
    // Makes the view layer-backed: gives it a layer (drawn through a graphics effect) if it has none.
    static QNLayer* ensure(QWidget* view);
    // A free sublayer, to be added to another layer.
    explicit QNLayer(const QString& name = {}, QObject* parent = nullptr);
    ~QNLayer() override;

    QWidget* view() const { return m_view; }
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    // Model values. Setting one never animates.
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& v);
    QTransform transform() const { return value(QStringLiteral("transform")).value<QTransform>(); }
    void setTransform(const QTransform& t) { setValue(QStringLiteral("transform"), QVariant::fromValue(t)); }
    qreal opacity() const { return value(QStringLiteral("opacity")).toReal(); }
    void setOpacity(qreal o) { setValue(QStringLiteral("opacity"), o); }

    // The frame of a sublayer in its view's coordinates, and its drawing.
    QRectF frame;
    std::function<void(QPainter&, const QNLayer&)> draw;
    // Shadow and clipping of a view's layer.
    QColor shadowColor = Qt::transparent;
    qreal shadowOpacity = 0;
    QPointF shadowOffset {0, -3}; // y up, as shadows are stated
    qreal shadowRadius = 3;
    bool masksToBounds = false;
    qreal cornerRadius = 0;
    std::optional<QRectF> mask; // a gradient mask's frame (shimmering text): drawn as a moving band
    // The view tells of every change to what it shows (`QNLayerEffect::contentChanged`), views
    // inside it included: a picture of it kept while it moves holds until then, not a quarter of
    // a second at most.
    bool reportsChanges = false;

    // What is on screen now.
    QVariant presentation(const QString& key) const;
    QTransform presentationTransform() const;
    qreal presentationOpacity() const;

    // Adds an animation under a key, replacing the one there; the layer owns it.
    void add(QNAnimation* animation, const QString& key);
    // Runs the animation under a key again from the start over other values, after `delay`
    // seconds: the same motion begun anew (an entrance at each key of a search) without making
    // and connecting an animation for it. False when the key holds none.
    bool again(const QString& key, QVariantList values, double delay);
    void remove(const QString& key);
    QNAnimation* animation(const QString& key) const;
    QStringList animationKeys() const;

    void addSublayer(QNLayer* layer);
    void removeFromSuperlayer();
    QList<QNLayer*> sublayers() const { return m_sublayers; }
    // Nothing to draw beyond the view itself: no animation, the identity transform, full
    // opacity, no mask, shadow or sublayers. A plain layer's view paints as if it had none.
    bool isPlain() const;
    // Tells the view's effect that a property set directly (a shadow) changed.
    void changedDirectly() { touch(); }
    QList<QNLayer*> sublayersNamed(const QString& name) const;
    QNLayer* superlayer() const { return m_super; }

    // Draws the sublayers (in view coordinates) at their presentation values.
    void drawSublayers(QPainter& painter) const;

signals:
    void changed();

private:
    void touch();
    QPointer<QWidget> m_view;
    QString m_name;
    QVariantMap m_model;
    QList<QPair<QString, QNAnimation*>> m_animations;
    QList<QNLayer*> m_sublayers;
    QNLayer* m_super = nullptr;
};

// Renders a view through its layer: presentation transform, opacity and shadow, then sublayers.
// The layer is a child of the view and goes before the view's effect does (a view deletes its
// children first and its effect last, asking the effect for its bounds in between), so the effect
// holds it weakly and keeps the padding it last drew with for that moment.
// The picture a moving or fading view is drawn from is kept from frame to frame while nothing in
// the view has changed, so an entrance redraws the view's children once, not on every frame.
class QNLayerEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit QNLayerEffect(QNLayer* layer);
    // Forgets the kept pictures of the view and of the layered views that hold it: for a change
    // that reaches the view by no event (a repaint it asked for itself).
    static void contentChanged(const QWidget* view);
    // ...and of those that hold it only (its own layer moved: its picture still holds).
    static void changedUnder(const QWidget* view);

protected:
    void draw(QPainter* painter) override;
    QRectF boundingRectFor(const QRectF& rect) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    qreal padding() const;
    void follow();
    void drawShadow(QPainter& painter) const;
    void drawSourceLetGo(QPainter* painter);
    void drawPicture(QPainter& painter);
    bool mayKeep() const;
    void watch(QWidget* widget);
    void forget() { m_kept = QPixmap(); }
    QPointer<QNLayer> m_layer;
    qreal m_lastPadding;
    QPixmap m_kept;
    QPoint m_keptOffset;
    QRect m_keptBounds;
    QElapsedTimer m_keptAge;
    bool m_watching = false;
};

constexpr double qnForever = std::numeric_limits<double>::infinity();

// A scale by (sx, sy) about a point, as Qt composes transforms for a widget's painter.
QTransform qnScaleAbout(QPointF centre, qreal sx, qreal sy);
