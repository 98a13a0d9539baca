#pragma once
// A drop shadow drawn from a picture kept between paints. Qt's drop shadow renders its widget to
// a picture and blurs it at every paint, which a list of card faces pays for on every frame of
// its motion. This one keeps the last picture of the widget with its shadow and draws it again
// until the widget says its look changed (`changed()`), its size or the screen's pixel ratio
// changed, or the shadow's own settings did. What it draws is Qt's shadow itself: the kept
// picture is made by Qt's drop shadow effect. A painter that scales, turns or stands between
// whole pixels draws through Qt's effect directly, as before. A new look that covers the same
// pixels as the last (a card's face showing another card) keeps the shadow and draws only the
// widget afresh.
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPixmap>

class CachedShadow : public QGraphicsDropShadowEffect {
    Q_OBJECT
public:
    explicit CachedShadow(QObject* parent = nullptr);

    // The widget's look changed: the next paint makes the picture afresh.
    void changed() { m_picture = QPixmap(); }
    // Whether the last paint drew the kept picture (for tests).
    bool drewKept() const { return m_drewKept; }

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    QPixmap m_picture; // the widget and its shadow, in the widget's coordinates from m_at
    QImage m_cover; // how much the widget covers each pixel of that picture
    QImage m_around; // what the shadow adds to the widget's own pixels
    QPoint m_at;
    QRectF m_source;
    qreal m_ratio = 0;
    bool m_drewKept = false;
};
