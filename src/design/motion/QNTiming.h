#pragma once
// Timing curves of the kit's motion: damped springs and cubic curves, as pure functions of time.
#include <QList>

// A damped spring pulled from 0 to 1, starting at rest.
struct QNSpring {
    double damping = 10;
    double stiffness = 100;
    double mass = 1;

    // Progress at t seconds (1 is the target; an underdamped spring passes it and comes back).
    double value(double t) const;
    // The time after which the spring stays within a thousandth of its target for good.
    double settlingDuration() const;
    bool operator==(const QNSpring&) const = default;
};

// A cubic timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1).
struct QNCurve {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;

    // The eased progress for a linear progress in [0, 1].
    double value(double progress) const;
    bool operator==(const QNCurve&) const = default;

    static QNCurve linear() { return {0, 0, 1, 1}; }
    static QNCurve easeInOut() { return {0.42, 0, 0.58, 1}; }
    static QNCurve slideIn() { return {0.2, 0.8, 0.2, 1}; }
    static QNCurve slideOut() { return {0.4, 0, 1, 1}; }
    static QNCurve fly() { return {0.5, 0, 0.2, 1}; }
    static QNCurve draw() { return {0.2, 0.8, 0.2, 1.0}; }
    static QNCurve pill() { return {0.2, 0.9, 0.25, 1.1}; }
};

// 1 − (1 − p)³ for p in [0, 1]; 0 below, 1 above.
double qnEaseOutCubic(double p);
