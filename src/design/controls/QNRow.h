#pragma once
// The kit's clickable list row: a leading symbol or image, a title with an optional detail line
// under it and an optional trailing text. It shows selection and hover, plays a small press on a
// click, then calls onClick and emits triggered() (its action).
#include "design/display/QNImageView.h"
#include "design/display/QNWrapLabel.h"

#include <functional>

class QNRow : public QNKitView<QWidget> {
    Q_OBJECT
public:
    QNRow(const std::optional<QString>& symbol, const QString& title, const std::optional<QString>& detail,
        const std::optional<QString>& trailing, const std::optional<QPixmap>& image, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovering() const { return m_hovering; }

    QNImageView* symbolView() const { return m_symbolView; }
    QNWrapLabel* titleLabel() const { return m_title; }
    QNWrapLabel* detailLabel() const { return m_detail; }
    QNLabel* trailingLabel() const { return m_trailing; }
    QNLayerStyle layerStyle() const { return m_style; }

    std::function<void()> onClick;

    QSize minimumSizeHint() const override;

signals:
    // The row's action, sent after onClick.
    void triggered();

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QNImageView* m_symbolView;
    QNWrapLabel* m_title;
    QNWrapLabel* m_detail;
    QNLabel* m_trailing;
    bool m_selected = false;
    bool m_hovering = false;
    bool m_fadeNext = false;
    QNLayerStyle m_style;
    QNColorFade* m_background;
};
