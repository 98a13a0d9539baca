#pragma once
// The Overview's security card pieces: the half ring of the security score split into one arc per
// state a saved password is in (strong, reused, weak, saved twice, not secure, old, in a leak), the
// one-word rating of a score, the sentences of the fix lines and the small coloured dot beside each.
#include "core/logins/VaultHealthProblem.h"
#include "core/records/VaultEntry.h"
#include "design/surfaces/QNKitView.h"
#include "design/tokens/QNColor.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>


class QTimer;

class SecurityGauge : public QNKitView<QWidget> {
    Q_OBJECT
public:
    struct Part {
        QString name; // in the interface language
        int count = 0;
        QNColor color;
        bool operator==(const Part& other) const { return name == other.name && count == other.count; }
    };
    using Problems = std::function<QList<VaultHealth::Problem>(const VaultEntry&)>;

    // The own, live logins counted once each in their worst state, parts with no login dropped;
    // every state that lowers the score has a part of its own.
    static QList<Part> parts(const QList<VaultEntry>& entries, const Problems& problems);
    // "Strong" from 90, "Good" from 70, else "Needs care".
    static QString word(int score);
    // The accessibility label of a gauge of these parts and score.
    static QString describe(const QList<Part>& parts, int score);
    // Where each arc starts and ends, as fractions of the half ring (the total is at least 1).
    static QList<std::pair<double, double>> spans(const QList<Part>& parts);

    SecurityGauge(QList<Part> parts, int score, QWidget* parent = nullptr);
    const QList<Part>& gaugeParts() const { return m_parts; }
    int score() const { return m_score; }
    std::optional<int> hovered() const { return m_hovered; }

    // The entrance, once per gauge: the arcs drawn in one after another while the number counts
    // up from 0. Under reduced motion the arcs and the score show at once.
    void play();
    bool played() const { return m_played; }
    // How much of arc `index` is drawn (0 to 1), and how far it is widened for the pointer (0 to 6).
    double drawn(int index) const;
    qreal widened(int index) const { return m_widen.value(index); }
    // The number as it shows now: the count-up's plain digits while it runs and after, the score
    // as the interface writes it otherwise.
    QString shownNumber() const;

    // The entrance's measures, in seconds: each arc takes `drawTime`, starting `drawStagger` after
    // the one before; the number counts for `countTime`.
    static constexpr double drawTime = 0.7;
    static constexpr double drawStagger = 0.22;
    static constexpr double countTime = 1.0;
    static constexpr double hoverTime = 0.15;
    // The drawn share of an arc at `elapsed` seconds into the entrance.
    static double drawnAt(int index, double elapsed);
    QSize sizeHint() const override { return {320, 190}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 190 / 320; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Geometry {
        QPointF centre;
        qreal radius = 0;
        qreal line = 0;
    };
    Geometry geometry() const;
    void setHovered(std::optional<int> index);
    void tick();

    QList<Part> m_parts;
    int m_score;
    QList<std::pair<double, double>> m_spans;
    std::optional<int> m_hovered;
    bool m_played = false;
    // One clock for the entrance and the hover widening; the timer runs while either moves.
    QElapsedTimer m_clock;
    QTimer* m_timer = nullptr;
    double m_playStart = -1; // seconds on the clock; below 0 while no entrance runs
    std::optional<int> m_counted; // the count-up's value once it has started
    QList<qreal> m_widen; // each arc's widening now
    QList<qreal> m_widenFrom; // and where its current move started
    double m_widenStart = -1;
};

namespace SecurityFixes {
// The bold count and the rest of a fix line's sentence.
std::pair<QString, QString> sentence(const VaultHealth::Fix& fix);
QNColor color(VaultHealth::Problem problem);
} // namespace SecurityFixes

// A small filled circle in one colour.
class Dot : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit Dot(const QNColor& color, qreal side = 10, QWidget* parent = nullptr);
    QNColor color() const { return m_color; }

protected:
    void paintStep() override { }
    void paintEvent(QPaintEvent*) override;

private:
    QNColor m_color;
};
