#pragma once
// A rounded square with one symbol, in the accent colours, or the warning colours when it marks
// something that needs attention.
#include "design/surfaces/QNKitView.h"

class SymbolView;

class IconTile : public QNKitView<QWidget> {
    Q_OBJECT
public:
    IconTile(const QString& symbol, qreal size, bool alert = false, QWidget* parent = nullptr);

    void setSymbol(const QString& name);

    // The corner radius of a tile with this edge length, shared with InitialTile.
    static qreal radiusFor(qreal side);
    // The glyph size: 0.42 of the edge, to the nearest whole pixel.
    static qreal glyphFor(qreal size);

    bool isAlert() const { return m_alert; }
    SymbolView* icon() const { return m_icon; }
    QNLayerStyle layerStyle() const { return m_style; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    bool m_alert;
    SymbolView* m_icon;
    QNLayerStyle m_style;
};
