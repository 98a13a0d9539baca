#pragma once
// An image view of the kit: a symbol drawn in a token colour, or a picture, scaled proportionally
// into the view and centred. Tooltips take an image view's words from its description.
#include "design/surfaces/QNKitView.h"
#include "design/tokens/QNSymbol.h"

#include <QPixmap>

class QNImageView : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit QNImageView(QWidget* parent = nullptr);

    void setSymbol(std::optional<QNSymbolImage> symbol);
    std::optional<QNSymbolImage> symbol() const { return m_symbol; }
    // A picture in place of a symbol; its description is what assistive technologies hear.
    void setPicture(const QPixmap& picture, const QString& description = {});
    QPixmap picture() const { return m_picture; }
    bool hasImage() const { return m_symbol || !m_picture.isNull(); }
    // The accessibility description of the image shown, empty when it has none.
    QString imageDescription() const;

    QNColor tint() const { return m_tint; }
    void setTint(const QNColor& tint);
    QColor resolvedTint() const { return m_resolved; }

    QSize sizeHint() const override;

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QNSymbolImage> m_symbol;
    QPixmap m_picture;
    QString m_pictureDescription;
    QNColor m_tint;
    QColor m_resolved;
};
