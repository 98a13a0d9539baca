#pragma once
// The kit's activity indicator: a small sphere of points joined by thin links, slowly turning,
// with a ring around it. It ticks only while it can be seen (shown, in a visible, exposed window,
// motion allowed, not paused), at 30 frames a second, or 15 when under 40 points wide.
#include "design/surfaces/QNKitView.h"
#include "platform/Clock.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

class QWindow;

class QNOrbLoader : public QNKitView<QWidget> {
    Q_OBJECT
public:
    enum class Mode { assemble, progress, spin };

    // One point: on a sphere of radius 0.82 (x, y, z); a scattered start (fx, fy) in [−1.6, 1.6);
    // a start delay d in [0, 0.5) for assembling. Units of the orb's radius.
    struct Point {
        qreal x = 0, y = 0, z = 0, fx = 0, fy = 0, d = 0;
        bool operator==(const Point&) const = default;
    };
    struct Link {
        int a = 0, b = 0;
        qreal phase = 0; // where the light travelling along the link starts, in [0, 1)
        bool operator==(const Link&) const = default;
    };
    struct Geometry {
        QList<Point> points;
        QList<Link> links;
    };

    explicit QNOrbLoader(qreal size, Mode mode, QWidget* parent = nullptr);
    ~QNOrbLoader() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode); // restarts
    qreal progress() const { return m_progress; }
    void setProgress(qreal progress); // clamped to [0, 1]
    bool onAccent() const { return m_onAccent; }
    void setOnAccent(bool on);
    int frames() const { return m_frames; }
    bool isRunning() const { return m_timer.isActive(); }
    int interval() const { return m_timer.interval(); } // ms between frames while running
    const QList<Point>& points() const { return m_geometry.points; }
    const QList<Link>& links() const { return m_geometry.links; }
    std::optional<double> frozen() const { return m_frozen; }
    // The animation time drawn now, in seconds.
    double elapsed() const;

    void restart();
    void pause();
    void resume();

    // The geometry of an orb of a size (46 points above 60 wide, else 12): the same for every
    // loader of the same point count.
    static Geometry geometry(qreal size);
    // 1 − (1 − x)³ on [0, 1], 0 below, 1 above.
    static qreal ease(qreal x);
    // The three envelopes (gather, links, ring) at a time.
    struct Phases {
        qreal form = 0, links = 0, ring = 0;
    };
    static Phases phases(Mode mode, double t, qreal progress);

    // Whether a window is on screen: by default shown, not minimised and exposed. Settable.
    static std::function<bool(QWidget* window)>& onScreen();
    // The media clock, read in steady seconds; tests set their own.
    static Clock& clock();
    // The shared zero of spinning loaders, taken at its first use.
    static double epoch();
    // The shared 64 × 64 glow sprite.
    static const QImage& glow();

    QSize sizeHint() const override;

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void run();
    void tick();
    void watch();
    void unwatch();
    bool canTick() const;

    Mode m_mode;
    qreal m_progress = 0;
    bool m_onAccent = false;
    Geometry m_geometry;
    double m_start = 0;
    std::optional<double> m_frozen;
    int m_frames = 0;
    QTimer m_timer;
    QPointer<QWidget> m_watched;
    QPointer<QWindow> m_watchedHandle;
    QList<QMetaObject::Connection> m_windowWatches;
    QColor m_accent;
};
