#include "design/motion/QNTiming.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

double QNSpring::value(double t) const
{
    if (t <= 0)
        return 0;
    const double m = mass > 0 ? mass : 1;
    const double w0 = std::sqrt(std::max(stiffness, 1e-9) / m);
    const double zeta = damping / (2 * std::sqrt(std::max(stiffness, 1e-9) * m));
    double displacement; // from the target, starting at 1 with no velocity
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        displacement = std::exp(-zeta * w0 * t) * (std::cos(wd * t) + (zeta * w0 / wd) * std::sin(wd * t));
    } else if (zeta == 1) {
        displacement = std::exp(-w0 * t) * (1 + w0 * t);
    } else {
        const double s = w0 * std::sqrt(zeta * zeta - 1);
        const double r1 = -zeta * w0 + s;
        const double r2 = -zeta * w0 - s;
        // x = A e^{r1 t} + B e^{r2 t}, x(0) = 1, x'(0) = 0.
        const double a = -r2 / (r1 - r2);
        const double b = r1 / (r1 - r2);
        displacement = a * std::exp(r1 * t) + b * std::exp(r2 * t);
    }
    return 1 - displacement;
}

namespace {

// Scans backwards in milliseconds for the last moment the spring was still visibly away from its
// target; ten seconds bounds springs too soft to matter.
double scanSettling(const QNSpring& spring)
{
    constexpr double epsilon = 0.001;
    constexpr double step = 0.001;
    constexpr double limit = 10.0;
    for (double t = limit; t > 0; t -= step) {
        if (std::abs(1 - spring.value(t)) > epsilon)
            return std::min(limit, t + step);
    }
    return 0;
}

} // namespace

// The kit uses a handful of springs, and one of them may start on every tile of a list at once:
// each spring's ten thousand steps are scanned once, not once for every animation it drives.
double QNSpring::settlingDuration() const
{
    thread_local std::vector<std::pair<QNSpring, double>> known;
    for (const auto& [spring, seconds] : known) {
        if (spring == *this)
            return seconds;
    }
    const double seconds = scanSettling(*this);
    if (known.size() < 64)
        known.emplace_back(*this, seconds);
    return seconds;
}

double QNCurve::value(double progress) const
{
    if (progress <= 0)
        return 0;
    if (progress >= 1)
        return 1;
    // Find the curve parameter s with x(s) = progress (Newton, then bisection), return y(s).
    auto bez = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    auto dbez = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * a + 6 * u * s * (b - a) + 3 * s * s * (1 - b);
    };
    double s = progress;
    for (int i = 0; i < 8; ++i) {
        const double x = bez(x1, x2, s) - progress;
        const double d = dbez(x1, x2, s);
        if (std::abs(x) < 1e-7)
            return bez(y1, y2, s);
        if (std::abs(d) < 1e-6)
            break;
        s -= x / d;
    }
    double lo = 0, hi = 1;
    s = progress;
    for (int i = 0; i < 60; ++i) {
        const double x = bez(x1, x2, s);
        if (std::abs(x - progress) < 1e-7)
            break;
        if (x < progress)
            lo = s;
        else
            hi = s;
        s = (lo + hi) / 2;
    }
    return bez(y1, y2, s);
}

double qnEaseOutCubic(double p)
{
    if (p <= 0)
        return 0;
    if (p >= 1)
        return 1;
    return 1 - std::pow(1 - p, 3);
}
