#pragma once
// One login to choose on the fill card: its picture, the user name (or title) and, where two rows
// would read alike, a second line that tells them apart. A click or an accessibility press runs
// the action; the first row is the highlighted default.
#include "design/surfaces/QNKitView.h"

#include <QWidget>
#include <functional>
#include <optional>

class WrapLabel;

class FillChoiceRow : public QNKitView<QWidget> {
    Q_OBJECT
public:
    FillChoiceRow(const QString& title, const std::optional<QString>& detail, QWidget* image, bool highlighted,
        std::function<void()> action, QWidget* parent = nullptr);

    bool isHighlighted() const { return m_highlighted; }
    bool isHovering() const { return m_hovering; }
    QString title() const;
    // The second line as shown, none when there is none.
    std::optional<QString> detail() const;
    void press();

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    std::function<void()> m_action;
    bool m_highlighted;
    bool m_hovering = false;
    WrapLabel* m_title;
    WrapLabel* m_detail = nullptr;
    QColor m_background;
};
