#pragma once
#include <QList>
#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

// Watches whether the pointer is over a view's visible part while the scroll area around it
// scrolls under a pointer that does not move (the desktop sends no enter or leave then).
class ScrollHover {
public:
    ScrollHover(QWidget* view, std::function<void(bool)> changed);
    ~ScrollHover();
    ScrollHover(const ScrollHover&) = delete;
    ScrollHover& operator=(const ScrollHover&) = delete;

    // Drops the old observation and observes the view's current enclosing scroll area, if any.
    void attach();
    // Tells the callback the hover state now.
    void check();
    // Whether an observation is in place.
    bool isWatching() const { return !m_watching.isEmpty(); }

    // Where the pointer is, in global coordinates; tests replace it (nullopt restores the cursor).
    static void setPointerForTesting(std::optional<std::function<QPoint()>> pointer);

private:
    QPointer<QWidget> m_view;
    std::function<void(bool)> m_changed;
    QList<QMetaObject::Connection> m_watching;
};
