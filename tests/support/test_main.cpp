// The shared test main: one Qt application object for the whole executable. Built twice: with
// RARIV_TEST_WIDGETS for the suites that show views (a QApplication on the offscreen platform
// unless the environment asks for another, such as Xvfb), and without it for the suites below the
// views, which then link no GUI library at all.
#include "Watchdog.h"

#include <QTemporaryDir>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#ifdef RARIV_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    // Each test executable keeps its settings and data in folders of its own: ctest runs the
    // suites side by side, and one suite's last e-mail or flags must not show up in another's.
    QTemporaryDir home;
    if (home.isValid()) {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(name, home.filePath(QString::fromLatin1(name)).toLocal8Bit());
    }
#ifdef RARIV_TEST_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    // RARIV_TEST_POOL_THREADS=1 gives Qt's global pool the one thread it has on a one-processor
    // machine, a container or under `taskset -c N`: where a job on it waits for the main thread
    // while a paint waits for the pool, the window freezes for good, and the watchdog shows it.
    if (const QByteArray threads = qgetenv("RARIV_TEST_POOL_THREADS"); !threads.isEmpty()) {
        bool ok = false;
        const int count = threads.toInt(&ok);
        if (!ok || count < 1) {
            std::fprintf(stderr, "RARIV_TEST_POOL_THREADS=%s is not a number of threads\n", threads.constData());
            return 2;
        }
        QThreadPool::globalInstance()->setMaxThreadCount(count);
    }
    ::testing::InitGoogleTest(&argc, argv);
    test::Watchdog::start();
    const int failed = RUN_ALL_TESTS();
    test::Watchdog::testsEnded();
    return failed;
}
