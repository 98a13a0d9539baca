#pragma once
#include "design/surfaces/QNKitView.h"
#include "design/surfaces/ScrollHover.h"
#include <QColor>
#include <QWidget>
#include <memory>


// One row of the quick-find list: its selection and hover painted as inset rounded rectangles.
class VaultRowView : public QNKitView<QWidget> {
    Q_OBJECT
public:
    enum class Painted { nothing, hover, selection };

    explicit VaultRowView(QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    ScrollHover& hover();

    // What the row paints behind its content now, and where.
    Painted painted() const;
    QRectF paintedRect() const;
    QColor paintedColor() const;

    // Gives every lit tile below the row (not inside another lit tile) the row's selection.
    void lightTiles();

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void setHovered(bool hovered);
    bool m_selected = false;
    bool m_hovered = false;
    std::unique_ptr<ScrollHover> m_hover;
    QColor m_selection;
    QColor m_hoverFill;
};
