#pragma once
// Small helpers for the kit's widget tests: waiting on the event loop, pressing the mouse and
// writing a text in both languages.
#include "text/VaultL.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>
#include <functional>

namespace kittest {

// The text in the interface's language, from its English and Arabic written as UTF-8.
inline QString t(const char* en, const char* ar)
{
    return VaultL::t(QString::fromUtf8(en), QString::fromUtf8(ar));
}

inline bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline void mouse(QWidget* w, QEvent::Type type)
{
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

inline void click(QWidget* w)
{
    mouse(w, QEvent::MouseButtonPress);
    mouse(w, QEvent::MouseButtonRelease);
}

} // namespace kittest
