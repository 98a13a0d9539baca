#pragma once
// Selection controls: the pill-shaped toggle chip and the segmented control with a sliding pill.
#include "design/surfaces/QNKitView.h"
#include "design/tokens/QNSymbol.h"

#include <QPushButton>
#include <functional>

class QVariantAnimation;

class QNChip : public QNKitView<QPushButton> {
    Q_OBJECT
public:
    explicit QNChip(const QString& title, const QString& symbol = {}, QWidget* parent = nullptr);

    // The owner sets it in answer to the chip's click; the chip never changes it itself.
    bool isOn() const { return m_on; }
    virtual void setOn(bool on);

    bool isHovering() const { return m_hovering; }
    QColor ink() const { return m_ink; }
    QFont titleFont() const;
    QNLayerStyle layerStyle() const { return m_style; }
    std::optional<QNSymbolImage> symbolImage() const { return m_symbol; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void nextCheckState() override { } // the owner answers a click by setting isOn

private:
    bool m_on = false;
    bool m_hovering = false;
    std::optional<QNSymbolImage> m_symbol;
    QColor m_ink;
    QNLayerStyle m_style;
};

class QNSegmented : public QNKitView<QWidget> {
    Q_OBJECT
public:
    static constexpr int none = -1;

    // `symbols` may be shorter than `titles`: the segments past its end have no symbol.
    explicit QNSegmented(
        const QStringList& titles, const QStringList& symbols = {}, int selected = 0, QWidget* parent = nullptr);

    int selected() const { return m_selected; }
    // Stores the index only; the pill and titles follow at the next select, layout or paint.
    void setSelected(int index) { m_selected = index; }
    void select(int index, bool animated = true);
    std::function<void(int)> onChange;

    int count() const { return int(m_buttons.size()); }
    QPushButton* segment(int index) const { return m_buttons.value(index); }
    // The pill as placed (model) and as drawn now; its opacity is 0 with no valid selection.
    QRectF pillFrame() const { return m_pill; }
    QRectF pillOnScreen() const { return m_pillNow; }
    qreal pillOpacity() const { return m_pillOpacity; }
    // The duration the last placement animated over (0 when it jumped).
    double lastPillDuration() const { return m_lastDuration; }
    QNLayerStyle layerStyle() const { return m_style; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void pick(int index);
    void placePill(double seconds);
    bool valid(int index) const { return index >= 0 && index < count(); }

    int m_selected;
    QList<QPushButton*> m_buttons;
    QStringList m_titles;
    QRectF m_pill;
    QRectF m_pillNow;
    qreal m_pillOpacity = 0;
    double m_lastDuration = 0;
    QVariantAnimation* m_slide = nullptr;
    QNLayerStyle m_style;
    QColor m_pillColor;
    QColor m_pillShadow;
};
