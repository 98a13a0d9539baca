#pragma once
// Running one of our own helper programs to the end: its input written to its standard input
// within the time it is given, which then closes, and its standard output read once it has ended.
// Blocking: only ever on the thread pool.
#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace HelperProcess {

struct Result {
    bool started = false;
    // What it wrote, when it ended by itself with code 0 in time; none when it failed or was
    // killed for taking too long.
    std::optional<QByteArray> output;
};

// `input` goes in piece by piece (no copy of the whole is made); `environment` replaces the
// inherited one when given. Standard error is dropped.
Result run(const QString& program, const QStringList& arguments, const QList<QByteArray>& input, int timeoutMs,
    const std::optional<QProcessEnvironment>& environment = std::nullopt);

} // namespace HelperProcess
