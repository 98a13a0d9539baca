#pragma once
// Small base views that paint themselves from the tokens: a view painted by a function, a
// rounded tinted view, three dots, and a text label in a token colour.
#include "design/surfaces/QNKitView.h"

#include <QLabel>
#include <functional>

class QNPaintedView : public QNKitView<QWidget> {
    Q_OBJECT
public:
    using Paint = std::function<void(QNLayerStyle&)>;
    explicit QNPaintedView(Paint paint, QWidget* parent = nullptr);
    void setPaint(Paint paint);
    void repaint();
    QNLayerStyle layerStyle() const { return m_style; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    Paint m_paint;
    QNLayerStyle m_style;
};

class QNTintedView : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit QNTintedView(
        const QNColor& color, qreal radius, std::optional<QNColor> border = std::nullopt, QWidget* parent = nullptr);
    QNColor color() const { return m_color; }
    void setColor(const QNColor& color);
    std::optional<QNColor> border() const { return m_border; }
    QNLayerStyle layerStyle() const { return m_style; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    QNColor m_color;
    std::optional<QNColor> m_border;
    QNLayerStyle m_style;
};

class QNDots : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit QNDots(QWidget* parent = nullptr);
    // The three dots' rectangles for a size (pure).
    static QList<QRectF> dots(const QSizeF& size);

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_color;
};

// A label whose text colour is a token, kept right across appearance changes.
class QNLabel : public QNKitView<QLabel> {
    Q_OBJECT
public:
    explicit QNLabel(const QString& text, const QFont& font, const QNColor& color, QWidget* parent = nullptr);
    QNColor color() const { return m_color; }
    void setColor(const QNColor& color);
    QColor ink() const { return m_ink; }

protected:
    void paintStep() override;

private:
    QNColor m_color;
    QColor m_ink;
};

// The application's thin layer over the display and brand fonts.
namespace Brand {
void registerFonts();
QFont display(const QString& text, qreal size);
// A plain, non-selectable, non-wrapping label in the display font for the text and size.
QNLabel* displayLabel(const QString& text, qreal size, const QNColor& color, QWidget* parent = nullptr);
bool hasDigits(const QString& text);
} // namespace Brand
