#include "design/surfaces/CachedShadow.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPaintDevice>
#include <QPainter>
#include <cmath>

CachedShadow::CachedShadow(QObject* parent)
    : QGraphicsDropShadowEffect(parent)
{
    connect(this, &QGraphicsDropShadowEffect::offsetChanged, this, [this] { changed(); });
    connect(this, &QGraphicsDropShadowEffect::blurRadiusChanged, this, [this] { changed(); });
    connect(this, &QGraphicsDropShadowEffect::colorChanged, this, [this] { changed(); });
}

void CachedShadow::sourceChanged(ChangeFlags flags)
{
    changed();
    QGraphicsDropShadowEffect::sourceChanged(flags);
}

void CachedShadow::draw(QPainter* painter)
{
    m_drewKept = false;
    const QTransform place = painter->worldTransform();
    const bool wholePixels = place.type() <= QTransform::TxTranslate && place.dx() == std::round(place.dx())
        && place.dy() == std::round(place.dy());
    if (!wholePixels || !painter->device()) {
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatio();
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    if (m_picture.isNull() || ratio != m_ratio || source != m_source) {
        // The widget's own picture with room for the shadow, then Qt's shadow of it drawn
        // beneath it, as the effect would draw both onto the window.
        QPoint at;
        const QPixmap widget = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::PadToEffectiveBoundingRect);
        if (widget.isNull())
            return;
        QPixmap picture(widget.size());
        picture.setDevicePixelRatio(widget.devicePixelRatio());
        picture.fill(Qt::transparent);
        {
            QGraphicsScene scene;
            auto* item = scene.addPixmap(widget);
            auto* shadow = new QGraphicsDropShadowEffect;
            shadow->setColor(color());
            shadow->setBlurRadius(blurRadius());
            shadow->setOffset(offset());
            item->setGraphicsEffect(shadow);
            const QRectF area(QPointF(0, 0), QSizeF(widget.size()) / widget.devicePixelRatio());
            QPainter paint(&picture);
            scene.render(&paint, area, area);
        }
        m_picture = picture;
        m_at = at;
        m_source = source;
        m_ratio = ratio;
    } else {
        m_drewKept = true;
    }
    painter->drawPixmap(m_at, m_picture);
}
