#pragma once
// The kit's push buttons: a text button in four kinds and three sizes, and a square icon button.
// Their look comes from their layer and title colours, painted under their own appearance.
#include "design/surfaces/QNKitView.h"
#include "design/tokens/QNSymbol.h"

#include <QPushButton>

// What both push buttons do with the pointer: they light up while it hovers (an enabled button
// only), shrink a little while pressed, and repaint on every change of those or of enablement.
class QNPressButton : public QNKitView<QPushButton> {
    Q_OBJECT
public:
    QNPressButton(qreal pressScale, QWidget* parent);

    void setEnabled(bool enabled);
    bool isHovering() const { return m_hovering; }

protected:
    // Called as the pointer starts hovering an enabled button, before it repaints.
    virtual void hoverStarts() { }

    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    qreal m_pressScale;
    bool m_hovering = false;
};

class QNButton : public QNPressButton {
    Q_OBJECT
public:
    enum class Kind { primary, secondary, quiet, danger };
    enum class Size { small, regular, large };

    static qreal heightOf(Size size);
    static qreal paddingOf(Size size);
    static QFont fontOf(Size size);
    static qreal cornerRadiusOf(Size size);
    static qreal symbolSizeOf(Size size);

    explicit QNButton(const QString& title, Kind kind = Kind::secondary, Size size = Size::regular,
        const QString& symbol = {}, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    virtual void setKind(Kind kind);
    Size size() const { return m_size; }
    QString title() const { return text(); }
    virtual void setTitle(const QString& title);

    // What the last paint chose: title font and ink, layer, and the alpha of the whole button.
    QFont titleFont() const { return m_font; }
    QColor ink() const { return m_ink; }
    QNLayerStyle layerStyle() const; // the background the hover fade ends at
    qreal alpha() const { return m_alpha; }
    std::optional<QNSymbolImage> symbolImage() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;
    void hoverStarts() override;

private:
    Kind m_kind;
    Size m_size;
    bool m_fadeNext = false;
    std::optional<QNSymbolImage> m_symbol;
    QFont m_font;
    QColor m_ink;
    QNLayerStyle m_style;
    QNColorFade* m_background;
    qreal m_alpha = 1;
};

class QNIconButton : public QNPressButton {
    Q_OBJECT
public:
    explicit QNIconButton(const QString& symbol, const QString& label, qreal diameter = 28, QWidget* parent = nullptr);

    qreal diameter() const { return m_diameter; }
    QNColor tint() const { return m_tint; }
    virtual void setTint(const QNColor& tint);
    bool isLit() const { return m_lit; }
    virtual void setLit(bool lit);

    QColor contentTint() const { return m_contentTint; }
    QNLayerStyle layerStyle() const { return m_style; }
    qreal alpha() const { return m_alpha; }
    std::optional<QNSymbolImage> symbolImage() const { return m_symbol; }

    QSize sizeHint() const override;

signals:
    void litChanged(bool lit);

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override { } // the owner answers a click by setting isLit

private:
    qreal m_diameter;
    QNColor m_tint;
    bool m_lit = false;
    std::optional<QNSymbolImage> m_symbol;
    QColor m_contentTint;
    QNLayerStyle m_style;
    qreal m_alpha = 1;
};
