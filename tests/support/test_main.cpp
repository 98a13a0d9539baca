// The shared test main: one Qt application object for the whole executable. Built twice: with
// RARIV_TEST_WIDGETS for the suites that show views (a QApplication on the offscreen platform
// unless the environment asks for another, such as Xvfb), and without it for the suites below the
// views, which then link no GUI library at all.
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
#ifdef RARIV_TEST_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
