#pragma once
// The kit's ready-made dialog body: a title, optional help, optional content and a footer of
// buttons, shown in a panel as a window-modal sheet over a window or as a centred panel of its
// own, answering once whether the person accepted it. Main thread only; made in code only.
#include "text/QNWords.h"
#include "design/controls/QNButton.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

class QNSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal defaultWidth = 600;
    // A requested width kept within 480 … 720.
    static qreal clampWidth(qreal width);
    // The height limit of a panel on a screen of that visible height (630 without a screen).
    static qreal heightLimit(std::optional<qreal> visibleHeight);

    QNSheet(const QString& title, const std::optional<QString>& help = std::nullopt, QWidget* content = nullptr,
        const std::optional<QString>& action = std::nullopt, const std::optional<QString>& cancel = QNWords::cancel(),
        bool destructive = false, const QList<QNButton*>& extra = {}, qreal width = defaultWidth);

    QLabel* titleLabel() const { return m_title; }
    QHBoxLayout* footer() const { return m_footer; }
    QNButton* primary() const { return m_primary; }
    void setPrimary(QNButton* button) { m_primary = button; }
    QNButton* cancelButton() const { return m_cancel; }
    void setCancelButton(QNButton* button) { m_cancel = button; }
    QDialog* sheetWindow() const { return m_panel; }
    // The titles of the kit buttons in the footer, in footer order.
    QStringList buttonTitles() const;

    // Shows the sheet over the window (window-modal) or centred on its own, focusing its first
    // editable text field; `done` replaces any earlier answer. With OffScreen on the panel is
    // built but not shown.
    void present(QWidget* window, std::function<void(bool)> done);
    // The same, awaited: true when the person pressed the action. A later present() takes over
    // the answer, and this wait then never ends.
    QCoro::Task<bool> presented(QWidget* window);
    // As if the person had pressed the action (true) or Cancel (false).
    void answerForTests(bool accepted);

public slots:
    void accepted();
    void cancelled();

private:
    void answer(bool accepted);
    qreal m_width;
    QLabel* m_title;
    QHBoxLayout* m_footer;
    QPointer<QNButton> m_primary;
    QPointer<QNButton> m_cancel;
    QPointer<QDialog> m_panel;
    std::function<void(bool)> m_answer;
};
