#pragma once
// A software TPM 2.0 (swtpm) started for a test, with its state in a folder of its own, reached on
// two free loopback ports (commands on P, control on P + 1) through the swtpm TCTI. Each instance
// is a different TPM: a key made by one does not load in another.
//
// RARIV_REQUIRE_SOFTWARE_TPM(tpm) starts it, and skips the test when swtpm is not installed, or
// fails it under CI=true, where every service a test needs must be there.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

namespace test {

class SoftwareTpm {
public:
    SoftwareTpm() = default;
    ~SoftwareTpm() { stop(); }
    SoftwareTpm(const SoftwareTpm&) = delete;
    SoftwareTpm& operator=(const SoftwareTpm&) = delete;

    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("swtpm")).isEmpty(); }

    // Starts the TPM; false with the reason when it would not start.
    bool start(QString* why)
    {
        if (!m_state.isValid()) {
            *why = QStringLiteral("no temporary folder for the TPM's state");
            return false;
        }
        for (int attempt = 0; attempt < 8; ++attempt) {
            const quint16 port = freePair();
            if (port == 0)
                continue;
            m_process = std::make_unique<QProcess>();
            m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // A test that crashes must not leave its TPM behind holding the test's output open,
            // which would keep the test runner waiting on it.
            m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
            m_process->start(QStringLiteral("swtpm"),
                {QStringLiteral("socket"), QStringLiteral("--tpm2"), QStringLiteral("--tpmstate"),
                    QStringLiteral("dir=") + m_state.path(), QStringLiteral("--server"),
                    QStringLiteral("type=tcp,bindaddr=127.0.0.1,port=%1").arg(port), QStringLiteral("--ctrl"),
                    QStringLiteral("type=tcp,bindaddr=127.0.0.1,port=%1").arg(port + 1), QStringLiteral("--flags"),
                    QStringLiteral("startup-clear,not-need-init")});
            if (!m_process->waitForStarted(5000)) {
                *why = QStringLiteral("swtpm did not start: ") + m_process->errorString();
                m_process.reset();
                return false;
            }
            if (answers(port)) {
                m_port = port;
                return true;
            }
            // Most likely another program took one of the ports meanwhile: another pair.
            stop();
        }
        *why = QStringLiteral("swtpm did not answer on any free port");
        return false;
    }

    // As if the chip were pulled out: the process is killed at once.
    void stop()
    {
        if (!m_process)
            return;
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }

    QString tcti() const { return QStringLiteral("swtpm:host=127.0.0.1,port=%1").arg(m_port); }

private:
    // A port P with P and P + 1 both free on the loopback interface, or 0.
    static quint16 freePair()
    {
        const quint16 port = quint16(QRandomGenerator::global()->bounded(20000, 60000));
        QTcpServer first;
        QTcpServer second;
        if (!first.listen(QHostAddress::LocalHost, port) || !second.listen(QHostAddress::LocalHost, port + 1))
            return 0;
        return port;
    }

    bool answers(quint16 port)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (m_process->state() != QProcess::Running)
                return false;
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port + 1);
            if (socket.waitForConnected(200))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    QTemporaryDir m_state;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

} // namespace test

#define RARIV_REQUIRE_SOFTWARE_TPM(tpm)                                                                                \
    do {                                                                                                               \
        if (!test::SoftwareTpm::installed()) {                                                                         \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                   \
                FAIL() << "swtpm is not installed, and CI runs every test (scripts/setup installs it)";                \
            GTEST_SKIP() << "swtpm is not installed (scripts/setup installs it)";                                      \
        }                                                                                                              \
        QString why_;                                                                                                  \
        ASSERT_TRUE((tpm).start(&why_)) << why_.toStdString();                                                         \
    } while (false)
