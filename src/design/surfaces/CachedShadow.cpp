#include "design/surfaces/CachedShadow.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

CachedShadow::CachedShadow(QObject* parent)
    : QGraphicsDropShadowEffect(parent)
{
    // A shadow of other settings is made afresh, whatever the widget shows.
    const auto settled = [this] {
        changed();
        m_cover = QImage();
    };
    connect(this, &QGraphicsDropShadowEffect::offsetChanged, this, settled);
    connect(this, &QGraphicsDropShadowEffect::blurRadiusChanged, this, settled);
    connect(this, &QGraphicsDropShadowEffect::colorChanged, this, settled);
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
        QPoint at;
        const QPixmap widget = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::PadToEffectiveBoundingRect);
        if (widget.isNull())
            return;
        const QImage own = widget.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Which pixels the widget covers, and how much: the shadow follows them alone.
        QImage cover = own.convertToFormat(QImage::Format_Alpha8);
        QImage picture;
        if (ratio == m_ratio && source == m_source && at == m_at && cover == m_cover) {
            // A new look in the same shape (a card's face showing another card): the shadow that
            // shows around and through the widget is the same, so it is laid back under the new
            // picture rather than blurred again. Adding the two gives what the source-over of the
            // widget on its shadow gave.
            picture = m_around;
            QPainter add(&picture);
            add.setCompositionMode(QPainter::CompositionMode_Plus);
            add.drawImage(0, 0, own);
        } else {
            // The widget's own picture with room for the shadow, then Qt's shadow of it drawn
            // beneath it, as the effect would draw both onto the window.
            QPixmap drawn(widget.size());
            drawn.setDevicePixelRatio(widget.devicePixelRatio());
            drawn.fill(Qt::transparent);
            {
                QGraphicsScene scene;
                auto* item = scene.addPixmap(widget);
                auto* shadow = new QGraphicsDropShadowEffect;
                shadow->setColor(color());
                shadow->setBlurRadius(blurRadius());
                shadow->setOffset(offset());
                item->setGraphicsEffect(shadow);
                const QRectF area(QPointF(0, 0), QSizeF(widget.size()) / widget.devicePixelRatio());
                QPainter paint(&drawn);
                scene.render(&paint, area, area);
            }
            picture = drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // What the shadow adds to the widget's own pixels, kept for the next look.
            m_around = picture;
            for (int y = 0; y < m_around.height(); ++y) {
                auto* out = reinterpret_cast<quint32*>(m_around.scanLine(y));
                const auto* mine = reinterpret_cast<const quint32*>(own.constScanLine(y));
                for (int x = 0; x < m_around.width(); ++x) {
                    quint32 left = 0;
                    for (int shift = 0; shift < 32; shift += 8) {
                        const int channel = int((out[x] >> shift) & 0xff) - int((mine[x] >> shift) & 0xff);
                        left |= quint32(std::max(channel, 0)) << shift;
                    }
                    out[x] = left;
                }
            }
        }
        m_cover = std::move(cover);
        m_picture = QPixmap::fromImage(picture);
        m_at = at;
        m_source = source;
        m_ratio = ratio;
    } else {
        m_drewKept = true;
    }
    painter->drawPixmap(m_at, m_picture);
}
