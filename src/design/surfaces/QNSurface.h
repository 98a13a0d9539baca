#pragma once
// The surfaces content sits on: the glass of panels, popovers and toasts, and the page card.
#include "design/surfaces/QNKitView.h"
#include "design/tokens/QNBlend.h"

// The rounded surface of panels, popovers, toasts and banners. The desktop has no window
// material to blur through, so the glass is its fill colour over the window.
class QNGlassView : public QNKitView<QWidget> {
    Q_OBJECT
public:
    // `inside` changes nothing; callers still say where the glass sits.
    explicit QNGlassView(qreal radius = 14, bool inside = false, QWidget* parent = nullptr);
    qreal radius() const { return m_radius; }
    // The fill layer's colour and the surface's own layer (radius, border).
    QColor fillColor() const { return m_fill; }
    QNLayerStyle layerStyle() const { return m_style; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    qreal m_radius;
    QColor m_fill;
    QNLayerStyle m_style;
};

class QNCard : public QNKitView<QWidget> {
    Q_OBJECT
public:
    enum class Tone { panel, raised, sunken, glass };

    explicit QNCard(qreal radius = 14, QWidget* parent = nullptr);
    // A card of the glass tone, as most of the application's screens use.
    static QNCard* glass(qreal radius, QWidget* parent = nullptr);
    qreal radius() const { return m_radius; }
    Tone tone() const { return m_tone; }
    // Repaints even when the tone is the one it has.
    virtual void setTone(Tone tone);
    QNLayerStyle layerStyle() const { return m_style; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    qreal m_radius;
    Tone m_tone = Tone::panel;
    QNLayerStyle m_style;
};
