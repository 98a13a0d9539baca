#pragma once
// Fair figures on a shared machine: the project's operation and its bare baseline run in
// alternation in one process, so both see the same load, and each keeps its minimum and median
// over the rounds. Every figure also becomes one row of the table that scripts/bench prints
// (lines starting "TABLE" on standard output: figure, project, bare, ratio, goal).
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Spread {
    double min = 0;
    double median = 0;
};

inline Spread spreadOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    if (samples.empty())
        return {};
    const size_t n = samples.size();
    return {samples.front(), n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2};
}

struct Pair {
    Spread project; // seconds
    Spread bare;
};

template <class F> double secondsOf(F&& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e9;
}

// `rounds` alternations of project then bare (bare first every other round, so neither always
// runs on a warmer cache). `settle` runs untimed before every sample, so that neither side starts
// from what the other left behind.
template <class Project, class Bare, class Settle>
Pair paired(int rounds, Project&& project, Bare&& bare, Settle&& settle)
{
    std::vector<double> p, b;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            settle();
            b.push_back(secondsOf(bare));
            settle();
            p.push_back(secondsOf(project));
        } else {
            settle();
            p.push_back(secondsOf(project));
            settle();
            b.push_back(secondsOf(bare));
        }
    }
    return {spreadOf(p), spreadOf(b)};
}

template <class Project, class Bare> Pair paired(int rounds, Project&& project, Bare&& bare)
{
    return paired(rounds, std::forward<Project>(project), std::forward<Bare>(bare), [] {});
}

// As paired, but every timed sample follows one untimed run of the same side, so each side starts
// from the heap and caches its own work leaves behind, never from what the other side left.
template <class Project, class Bare> Pair pairedAfterOwnRun(int rounds, Project&& project, Bare&& bare)
{
    std::vector<double> p, b;
    auto sample = [](auto& side, std::vector<double>& into) {
        side();
        into.push_back(secondsOf(side));
    };
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            sample(bare, b);
            sample(project, p);
        } else {
            sample(project, p);
            sample(bare, b);
        }
    }
    return {spreadOf(p), spreadOf(b)};
}

inline std::string milliseconds(const Spread& s)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ms (min %.1f)", s.median * 1e3, s.min * 1e3);
    return text;
}

// One row of the table. `ratio` is what the goal is about; `atMost` says which side of it passes;
// a goal of NaN is none.
inline void row(const std::string& figure, const std::string& project, const std::string& bare, double ratio,
    double goal, bool atMost)
{
    char goalText[48] = "-";
    if (!std::isnan(goal)) {
        const bool met = atMost ? ratio <= goal : ratio >= goal;
        std::snprintf(goalText, sizeof goalText, "%s %.3g%s", atMost ? "<=" : ">=", goal, met ? "" : " (missed)");
    }
    std::printf("TABLE\t%s\t%s\t%s\t%.3g\t%s\n", figure.c_str(), project.c_str(), bare.c_str(), ratio, goalText);
    std::fflush(stdout);
}

// A time ratio: medians, project over bare.
inline void row(benchmark::State& state, const std::string& figure, const Pair& pair, double goal)
{
    const double ratio = pair.project.median / pair.bare.median;
    state.counters["projectMs"] = pair.project.median * 1e3;
    state.counters["bareMs"] = pair.bare.median * 1e3;
    state.counters["ratio"] = ratio;
    state.counters["minRatio"] = pair.project.min / pair.bare.min;
    row(figure, milliseconds(pair.project), milliseconds(pair.bare), ratio, goal, true);
}

inline double residentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return double(std::stoll(line.substr(6))) / 1024;
    return 0;
}

} // namespace bench
