#pragma once
// The kit's single-line text field and the geometry of its text cells: the text is padded left
// and right and its line centred vertically, the same when drawn, measured and edited.
#include "design/surfaces/QNKitView.h"

#include <QLineEdit>

// A plain text cell's geometry. `inset`: width kept free left and right, height above and below.
class QNInsetCell {
public:
    explicit QNInsetCell(QSizeF inset = {10, 0})
        : inset(inset)
    { }
    virtual ~QNInsetCell() = default;

    QSizeF inset;

    // The padded rectangle of r with one line of `lineHeight` centred in it (never a negative
    // offset; a line taller than the room gets the room's height).
    QRectF insetCentered(const QRectF& r, qreal lineHeight) const;
    // The cell's size: the natural size widened by both insets.
    virtual QSizeF cellSize(const QSizeF& natural) const;
    QRectF drawingRect(const QRectF& platformDrawingRect, qreal lineHeight) const;
    QRectF titleRect(const QRectF& bounds, qreal lineHeight) const;
    QRectF editingRect(const QRectF& frame, qreal lineHeight) const;
};

// A hidden-text cell: the same geometry, but its size stays the natural one.
class QNSecureInsetCell : public QNInsetCell {
public:
    using QNInsetCell::QNInsetCell;
    QSizeF cellSize(const QSizeF& natural) const override;
};

class QNField : public QNKitView<QLineEdit> {
    Q_OBJECT
public:
    explicit QNField(
        const QString& placeholder = {}, const QString& text = {}, bool secure = false, QWidget* parent = nullptr);

    bool isSecure() const { return m_secure; }
    bool isFocused() const { return m_editing; }
    const QNInsetCell& cell() const { return *m_cell; }
    // Sets the placeholder (nullopt: none) and restyles it.
    void setPlaceholder(const std::optional<QString>& placeholder);

    QNLayerStyle layerStyle() const { return m_style; }
    QColor textColor() const { return m_text; }
    QColor placeholderColor() const { return m_placeholder; }
    qreal alpha() const { return m_alpha; }
    // The rectangle the text line is drawn and edited in.
    QRectF textRect() const;

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void placeText();
    bool m_secure;
    bool m_editing = false;
    std::unique_ptr<QNInsetCell> m_cell;
    QNLayerStyle m_style;
    QColor m_text;
    QColor m_placeholder;
    qreal m_alpha = 1;
};
