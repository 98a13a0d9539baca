#include "app/session/UseTracker.h"

#include <QCoreApplication>
#include <QMouseEvent>

UseTracker::UseTracker(std::function<void()> touched, QObject* parent)
    : QObject(parent)
    , m_touched(std::move(touched))
{
    QCoreApplication::instance()->installEventFilter(this);
}

UseTracker::~UseTracker()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool UseTracker::eventFilter(QObject*, QEvent* event)
{
    // An application-wide filter sees one input event several times (the window, the widget, the
    // parents it travels up to); `touched` only stamps the time, so each sighting may call it.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_touched();
        break;
    case QEvent::KeyPress:
    case QEvent::Wheel:
        m_touched();
        break;
    default:
        break;
    }
    return false; // passed on unchanged
}
