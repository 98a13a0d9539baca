/*
 * Checks which input events a tracker counts as use, by sending one event per case to a plain
 * widget and seeing whether the callback ran. The tracker is never given the widget, so it has to
 * notice events sent elsewhere in the application. Left presses, key presses and scrolls count;
 * right presses, mouse moves and key releases do not.
 */
#include "app/session/UseTracker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

TEST(UseTracker, LeftClicksKeysAndScrollsCount)
{
    int touches = 0;
    UseTracker tracker([&] { ++touches; });
    QWidget widget;
    const QPointF at(5, 5);

    struct Case {
        const char* name;
        // A function, so that each event is built and sent inside the loop, after the counter has
        // been reset.
        std::function<void()> send;
        bool counts;
    };
    const std::vector<Case> cases = {
        {"left press",
            [&] {
                QMouseEvent e(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&widget, &e);
            },
            true},
        {"right press",
            [&] {
                QMouseEvent e(QEvent::MouseButtonPress, at, at, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
                QApplication::sendEvent(&widget, &e);
            },
            false},
        {"mouse move",
            [&] {
                QMouseEvent e(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(&widget, &e);
            },
            false},
        {"key press",
            [&] {
                QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
                QApplication::sendEvent(&widget, &e);
            },
            true},
        {"key release",
            [&] {
                QKeyEvent e(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
                QApplication::sendEvent(&widget, &e);
            },
            false},
        {"scroll",
            [&] {
                QWheelEvent e(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(&widget, &e);
            },
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        touches = 0;
        c.send();
        // Only whether the callback ran matters here, not how many times it did for one event.
        EXPECT_EQ(touches > 0, c.counts);
    }
}
