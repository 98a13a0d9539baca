#pragma once
// Small pieces the main view's files share: menu symbols, emptying a box of views, letting go of
// a long list after the event loop has turned, and work that waits for the window's next frame.
#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <utility>

class QLayout;

namespace MainViewParts {

// A 16-point symbol for a menu item, in the text colour of the dark look; empty for an unknown name.
QIcon symbolIcon(const QString& name);
// Empties a box of views. Each view is hidden at once but deleted later: a chip may be the one whose
// click led here.
void clearLater(QLayout* box);
// Holds what a view lets go of until the event loop next turns: letting go of ten thousand rows,
// each holding its snapshot, is work a keystroke need not wait for. One value waits at a time: a
// second handed over before the loop turned lets the first go at once, so nothing piles up.
template <class T> class ReleaseLater {
public:
    explicit ReleaseLater(QObject* owner)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, owner, [this] { m_held = T(); });
    }
    void operator()(T value)
    {
        m_held = std::move(value);
        m_timer.start();
    }

private:
    T m_held;
    QTimer m_timer;
};

// Runs a piece of work once the frame the window has already asked for is drawn: its request goes
// behind the window's update request, which waits at low priority, so what a keystroke changed in
// the list reaches the screen before this work begins. Asked again before it ran, it runs once;
// called off, it does not run.
class AfterFrame : public QObject {
public:
    explicit AfterFrame(std::function<void()> work);
    void ask();
    void cancel() { m_asked = false; }

protected:
    bool event(QEvent* e) override;

private:
    std::function<void()> m_work;
    bool m_asked = false;
    bool m_posted = false;
};

} // namespace MainViewParts
