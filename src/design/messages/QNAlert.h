#pragma once
// The kit's one way of asking the person something: a standard alert with a fixed order of
// buttons (the action first), the keys that answer them, and one-line text prompts whose answer
// is trimmed. Alerts never run a nested event loop: over a window they are window-modal, without
// one application-modal, and the answer comes back later, to a callback or to an awaiting
// coroutine. With OffScreen on they are built but not shown (OffScreen::lastSheet() finds the
// newest) and answer when a test presses a button. Main thread only.
#include "text/QNWords.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNTone.h"
#include "design/display/QNNotice.h"
#include "design/windows/QNWindowStyle.h"

#include <QCoroTask>
#include <QDialog>
#include <QKeySequence>
#include <QPointer>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class QNField;

class QNAlertDialog : public QNKitView<QDialog> {
    Q_OBJECT
public:
    enum class Style { warning = 0, informational = 1, critical = 2 };
    // The answer of the first button; the n-th button answers firstButton + n - 1. Closing the
    // window without a button answers 0.
    static constexpr int firstButton = 1000;

    QNAlertDialog(const QString& title, const std::optional<QString>& detail, QWidget* parent = nullptr);
    ~QNAlertDialog() override;

    // The texts as given (the labels lay out a bounded part of them).
    QString title() const;
    QString detail() const;
    Style style() const { return m_style; }
    void setStyle(Style style);

    // Buttons in the order they were added (the first is the action); shown with the first at the
    // trailing end.
    QNButton* addButton(const QString& title);
    QList<QNButton*> buttons() const { return m_buttons; }
    // Gives a button a key (Escape, Return, Ctrl+Backspace), taking it from any other button. A
    // button may answer to several keys.
    void setKey(QNButton* button, const QKeySequence& key);
    QList<QKeySequence> keysOf(QNButton* button) const;
    QNButton* buttonForKey(const QKeySequence& key) const;
    void setDestructive(QNButton* button, bool destructive);
    bool isDestructive(QNButton* button) const;

    // A view under the texts (a prompt's field); it takes the focus when the alert opens.
    void setAccessory(QWidget* view);
    QWidget* accessory() const { return m_accessory; }

    // Shows the alert over the window (window-modal) or on its own (application-modal), or only
    // builds it under OffScreen; `done` hears the answer once, then the alert deletes itself.
    void begin(QWidget* window, std::function<void(int)> done);
    // Ends the alert with an answer, as a press of the matching button would.
    void answer(int response);
    bool isAnswered() const { return m_answered; }

signals:
    void answered(int response);

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void finish(int response);
    Style m_style = Style::warning;
    QString m_titleText;
    QString m_detailText;
    QLabel* m_title;
    QLabel* m_detail;
    QLabel* m_icon;
    QVBoxLayout* m_body;
    QWidget* m_buttonRow;
    QWidget* m_accessory = nullptr;
    QList<QNButton*> m_buttons;
    QList<std::pair<QKeySequence, QNButton*>> m_keys;
    QSet<QNButton*> m_destructive;
    std::function<void(int)> m_done;
    bool m_answered = false;
};

namespace QNAlert {

// Ctrl+Backspace: the only key that chooses a destructive action.
QKeySequence destructiveKey();

// A built alert, not shown: critical when destructive or the tone is danger, a warning for warn,
// informational otherwise. The action comes first; a cancel button second with Escape; a
// destructive action moves Return to Cancel and takes Ctrl+Backspace. Without a cancel title the
// action stands alone and keeps Return.
QNAlertDialog* make(const QString& title, const std::optional<QString>& detail, const QString& action,
    const std::optional<QString>& cancel = QNWords::cancel(), bool destructive = false, QNTone tone = QNTone::warn,
    QWidget* parent = nullptr);

// A question with a cancel button; true exactly when the action was chosen.
QCoro::Task<bool> confirmed(const QString& title, const std::optional<QString>& detail, const QString& action,
    const QString& cancel, bool destructive, QWidget* window);

// Shows a built alert (over the window, or on its own without one) and gives its answer.
QCoro::Task<int> answerOf(QNAlertDialog* alert, QWidget* window);

// A failure: "Try again" and Cancel when there is something to retry, else a lone OK.
void problem(
    const QString& title, const std::optional<QString>& detail, QWidget* window, std::function<void()> retry = {});

// A one-line text prompt; it gives the text trimmed of white space at both ends, or nullopt when
// cancelled or nothing but white space was typed.
QCoro::Task<std::optional<QString>> textFrom(const QString& title, const std::optional<QString>& detail,
    const QString& placeholder, const QString& text, const QString& action, QWidget* window);

// The prompt's answer for a response and the field's text (pure).
std::optional<QString> trimmedAnswer(int response, const QString& typed);

} // namespace QNAlert
