/*
 * Feeds a callback the eased whole numbers from 0 up to a target, reading a clock on each timer
 * tick, or hands over the target at once when there is nothing to animate.
 */
#include "design/motion/VaultCountUp.h"

#include "design/tokens/AppLogo.h"
#include "design/tokens/QNBlend.h"
#include "design/motion/QNMotion.h"
#include "design/tokens/QNTone.h"
#include "design/display/QNNotice.h"
#include "design/windows/QNWindowStyle.h"
#include "design/tokens/QNSymbol.h"
#include "design/surfaces/QNViews.h"
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWindow>
#include <cmath>

namespace VaultCountUp {

int valueAt(int target, double t)
{
    // Halfway to 80 the eased share is 1 - 0.5³ = 0.875, so 70 shows.
    return int(std::round(target * qnEaseOutCubic(std::clamp(t, 0.0, 1.0))));
}

void run(QObject* owner, int target, double duration, std::function<void(std::optional<int>)> set)
{
    if (target < 1 || QNMotion::isStill() || duration <= 0) {
        set(target);
        return;
    }
    set(0);
    auto* timer = new QTimer(owner);
    timer->setObjectName(QLatin1String(QNMotion::countingTimerName));
    timer->setInterval(1000 / 60);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, owner, [timer, clock, target, duration, set] {
        // Progress comes from the clock, not from counting ticks, so a late tick skips numbers
        // without lengthening the run.
        const double t = std::min(1.0, clock->elapsed() / 1000.0 / duration);
        set(t >= 1 ? target : valueAt(target, t));
        if (t >= 1) {
            timer->stop();
            // Deletion waits for the event loop because this lambda is still running inside the
            // timer's own signal.
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace VaultCountUp
