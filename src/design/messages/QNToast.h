#pragma once
// Short self-dismissing messages. QNToast is the kit's card over the bottom of a window's content
// (or, with no window on screen, in a small floating panel of its own); Toast is the application's
// entry point, which picks the time from the text, and shows one floating panel at a time that
// can carry one action button. Both announce their text to screen readers. Main thread only.
#include "design/display/QNWrapLabel.h"
#include "design/surfaces/QNViews.h"
#include "design/tokens/QNTone.h"
#include "design/windows/QNWindowStyle.h"

#include <functional>
#include <optional>

class QNButton;

namespace QNToast {

// The object name every toast card carries, by which cards are found again.
QString cardID();
// The widget a window's toasts sit in: a main window's central widget, else the window itself.
QWidget* contentView(QWidget* window);
// How many toast cards the window's content holds now (a fading card still counts).
int showing(QWidget* window);

// The card in a window: nothing without a window. Replaces the window's card, stays `seconds`,
// then fades out over 0.28 seconds and is removed.
void show(const QString& text, const QString& symbol, const QNColor& tone, QWidget* in, double seconds = 2.2);
// In the window when it is visible, otherwise in a floating panel over the free part of the main
// screen.
void showOver(const QString& text, const QString& symbol, const QNColor& tone, QWidget* over, double seconds = 2.2);
// The colour and symbol of a tone.
void show(const QString& text, QNTone tone, QWidget* in, double seconds = 2.6);

// The floating panels the kit made and has not closed yet (for tests and the demo's pictures).
QList<QNFloatingPanel*> panels();

} // namespace QNToast

namespace Toast {

constexpr double minimum = 2.4;

// A card's time on screen: one second for 18 characters (grapheme clusters), at least 2.4; a
// warning stays 1.6 times as long, at least 4.
double seconds(const QString& text, bool warning);

// Over a visible window without an action: the kit's card. Otherwise one floating panel (a newer
// one replaces it at once), with a button when both an action title and a closure are given.
void show(const QString& text, const QString& symbol = QStringLiteral("checkmark.circle.fill"), QWidget* over = nullptr,
    const std::optional<QString>& action = std::nullopt, std::function<void()> perform = {});
void warn(const QString& text, QWidget* over = nullptr);

// The floating toast now on screen, if any, and its button.
QNFloatingPanel* current();
QNButton* currentButton();

// The target of every toast's action button, so that buttons never hold the closure themselves.
class Target : public QObject {
    Q_OBJECT
public:
    static Target& shared();
public slots:
    // Runs the current toast's action once, after hiding its panel.
    void press();
};

} // namespace Toast

// The centred placeholder of an empty list: a tinted badge with a symbol, a heading, a message
// and an optional button.
class QNEmptyState : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal maxWidth = 300;

    QNEmptyState(const QString& symbol, const QString& title, const QString& message, QNButton* action = nullptr,
        QWidget* parent = nullptr);

    QNWrapLabel* heading() const { return m_heading; }
    QNWrapLabel* body() const { return m_body; }
    QNTintedView* badge() const { return m_badge; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QNTintedView* m_badge;
    QNWrapLabel* m_heading;
    QNWrapLabel* m_body;
};
