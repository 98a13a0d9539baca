#pragma once
// A symbol image in a token colour, redrawn in the right shade when the appearance changes. An
// unknown symbol name shows nothing rather than failing.
#include "design/surfaces/QNKitView.h"
#include "design/tokens/QNSymbol.h"

#include <QLabel>

class SymbolView : public QNKitView<QLabel> {
    Q_OBJECT
public:
    SymbolView(const QString& name, qreal size, const QNColor& color, QWidget* parent = nullptr);

    // Shows another symbol at the same size and colour.
    void setSymbol(const QString& name);
    // Draws its symbol at another size.
    void setSymbolSize(qreal size);
    void setImage(const QPixmap& picture); // a picture in its own colours (logos, site icons)
    void setColor(const QNColor& color);
    // No tint: pictures keep their colours.
    void setUntinted();

    std::optional<QNSymbolImage> symbol() const { return m_symbol; }
    qreal symbolSize() const { return m_size; }
    QColor tint() const { return m_tint; }

protected:
    void paintStep() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<QNSymbolImage> m_symbol;
    std::optional<QPixmap> m_picture;
    qreal m_size;
    std::optional<QNColor> m_color;
    QColor m_tint;
};
