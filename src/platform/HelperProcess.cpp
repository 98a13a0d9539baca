/*
 * Takes one child process through start, input, end of input and exit, with a single deadline
 * shared by the steps after the start.
 */
#include "platform/HelperProcess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <algorithm>

namespace HelperProcess {

Result run(const QString& program, const QStringList& arguments, const QList<QByteArray>& input, int timeoutMs,
    const std::optional<QProcessEnvironment>& environment)
{
    Result result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardErrorFile(QProcess::nullDevice());
    if (environment)
        process.setProcessEnvironment(*environment);
    process.start(QIODevice::ReadWrite);
    // Starting has its own limit of 5 seconds, which does not count against timeoutMs.
    if (!process.waitForStarted(5000))
        return result;
    result.started = true;
    QDeadlineTimer deadline(timeoutMs);
    for (const QByteArray& piece : input)
        process.write(piece);
    // A helper may exit without reading all its input, so the loop also ends once it is no longer
    // running.
    while (process.bytesToWrite() > 0 && process.state() == QProcess::Running)
        if (!process.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
    // A helper that reads to the end of its input would otherwise never finish.
    process.closeWriteChannel();
    if (!process.waitForFinished(int(std::max<qint64>(1, deadline.remainingTime())))) {
        process.kill();
        process.waitForFinished(2000);
        return result;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return result;
    // A clean exit that wrote nothing gives a present but empty output, unlike a failure.
    result.output = process.readAllStandardOutput();
    return result;
}

} // namespace HelperProcess
