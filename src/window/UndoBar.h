#pragma once
// The floating bar that offers one Undo after a reversible change: a line of text and an Undo
// button, shown for 8 seconds. A new offer replaces the earlier one, which is dropped unrun; the
// pending undo stays stored (out of reach) after the bar hides, until the next offer or a demo
// press. Main thread only.
#include "design/surfaces/QNSurface.h"

#include <functional>

class QLabel;
class QNButton;

class UndoBar : public QNGlassView {
    Q_OBJECT
public:
    static constexpr double shownFor = 8.0;
    // Runs `fire` after `seconds` on the main thread; tests pass a clock of their own.
    using Later = std::function<void(double seconds, std::function<void()> fire)>;

    explicit UndoBar(QWidget* parent = nullptr, Later later = {});

    void show(const QString& message, std::function<void()> undo);
    void undoPressed();
    void demoPress() { undoPressed(); }

    bool hasPending() const { return bool(m_undo); }
    QLabel* message() const { return m_message; }
    QNButton* button() const { return m_button; }

private:
    QLabel* m_message;
    QNButton* m_button;
    std::function<void()> m_undo;
    Later m_later;
    // Each offer numbers its hide; an older hide finds a newer number and does nothing.
    quint64 m_offers = 0;
};
