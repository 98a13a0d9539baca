#pragma once
// A rounded coloured card with a hairline border, the ground of the dashboard's and sheets' boxes.
#include "design/surfaces/QNKitView.h"
#include "design/tokens/QNType.h"

class Card : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit Card(const QNColor& color = QN::panel(), qreal radius = QNRadius::card, QWidget* parent = nullptr);

    // A radius snapped to the nearest radius token (6, 8, 10, 14, 18); a tie goes to the smaller.
    static qreal onScale(qreal radius);

    QNColor color() const { return m_color; }
    QNColor border() const { return m_border; }
    void setBorder(const QNColor& border);
    QNLayerStyle layerStyle() const { return m_style; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    QNColor m_color;
    QNColor m_border;
    QNLayerStyle m_style;
};
