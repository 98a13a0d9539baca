// The kept drop shadow: a widget drawn through it looks as it does through Qt's own drop shadow,
// paints again from its kept picture, and is drawn afresh once it says its look changed.
#include "design/surfaces/CachedShadow.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class Swatch : public QWidget {
public:
    QColor colour = QColor(0x2A, 0x6F, 0xDB);
    qreal corner = 9;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), corner, corner);
        p.fillPath(shape, colour);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("4242"));
    }
};

template <class Effect> Effect* shadowed(Swatch* swatch)
{
    auto* effect = new Effect;
    effect->setColor(QColor(0, 0, 0, int(0.45 * 255)));
    effect->setBlurRadius(18);
    effect->setOffset(0, 10);
    swatch->setGraphicsEffect(effect);
    return effect;
}

struct Scene {
    QWidget host;
    Swatch* swatch = new Swatch;
    Scene()
    {
        host.resize(220, 170);
        swatch->setParent(&host);
        swatch->setGeometry(40, 30, 136, 86);
    }
    QImage shot()
    {
        QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0xF4, 0xF1, 0xEA));
        host.render(&image);
        return image;
    }
};

// The largest difference of one channel between two pictures of the same size.
int difference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

} // namespace

TEST(CachedShadow, LooksAsQtsShadowAndIsMadeAfreshWhenTold)
{
    Scene qt;
    shadowed<QGraphicsDropShadowEffect>(qt.swatch);
    Scene kept;
    CachedShadow* shadow = shadowed<CachedShadow>(kept.swatch);

    const QImage first = kept.shot();
    EXPECT_FALSE(shadow->drewKept());
    EXPECT_LE(difference(first, qt.shot()), 1) << "the same shadow as Qt's";
    // The shadow shows below the swatch: darker than the ground under its bottom edge.
    EXPECT_LT(qGray(first.pixel(108, 30 + 86 + 6)), qGray(first.pixel(108, 165)));

    const int paints = kept.swatch->paints;
    EXPECT_EQ(difference(kept.shot(), first), 0);
    EXPECT_TRUE(shadow->drewKept());
    EXPECT_EQ(kept.swatch->paints, paints) << "the kept picture is drawn, the widget is not painted again";

    // A new look, said: drawn afresh, again as Qt draws it (the same shape: over the shadow kept).
    kept.swatch->colour = qt.swatch->colour = QColor(0xD8, 0x3A, 0x2E);
    shadow->changed();
    const QImage red = kept.shot();
    EXPECT_FALSE(shadow->drewKept());
    EXPECT_GT(difference(red, first), 40);
    EXPECT_LE(difference(red, qt.shot()), 1);

    // A new look of another shape at the same size, and the shadow's own settings changed: the
    // shadow follows each, as Qt's does.
    kept.swatch->corner = qt.swatch->corner = 30;
    shadow->changed();
    EXPECT_LE(difference(kept.shot(), qt.shot()), 1);
    shadow->setBlurRadius(6);
    static_cast<QGraphicsDropShadowEffect*>(qt.swatch->graphicsEffect())->setBlurRadius(6);
    EXPECT_LE(difference(kept.shot(), qt.shot()), 1);

    // A new size is a new picture by itself.
    kept.swatch->resize(100, 86);
    qt.swatch->resize(100, 86);
    EXPECT_LE(difference(kept.shot(), qt.shot()), 1);
    EXPECT_FALSE(shadow->drewKept());
}
