#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace VaultCountUp {
// The score shown at a share t (0…1) of a count-up to target: ease-out cubic, halves rounded away
// from zero.
int valueAt(int target, double t);
// Runs a count-up; `set` receives each value. The timer lives as long as `owner`.
void run(QObject* owner, int target, double duration, std::function<void(std::optional<int>)> set);
} // namespace VaultCountUp

// Counts a score ring (anything with setScore(std::optional<int>)) up from 0 to the target. Below 1
// or with reduced motion it jumps at once.
template <class Ring> void countUp(Ring* ring, int target, double duration = 0.8)
{
    VaultCountUp::run(ring, target, duration, [ring = QPointer<Ring>(ring)](std::optional<int> score) {
        if (ring)
            ring->setScore(score);
    });
}
