#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The demo driver end to end: Xvfb, the test store and the application run for real, and the
// picture the application asked for exists with the window's size.
TEST(DemoDriver, TakesThePicturesTheApplicationAsksFor)
{
    for (const char* tool : {"Xvfb", "import"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    }
    const QString source = qEnvironmentVariable("RARIV_SOURCE");
    ASSERT_FALSE(source.isEmpty()) << "run through ctest";
    QTemporaryDir shots;
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(QStringLiteral("bash"), {QDir(source).filePath(QStringLiteral("scripts/demo")), QStringLiteral("--shots"),
                                        shots.path(), QStringLiteral("--limit"), QStringLiteral("120")});
    ASSERT_TRUE(demo.waitForFinished(180000));
    const QString output = QString::fromUtf8(demo.readAll());
    ASSERT_EQ(demo.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("DEMO done"))) << output.toStdString();

    const QImage picture(QDir(shots.path()).filePath(QStringLiteral("0-skeleton.png")));
    ASSERT_FALSE(picture.isNull()) << output.toStdString();
    // The SHOT line carries the window's frame; the picture has its size.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(SHOT \d+@-?\d+,-?\d+,(\d+),(\d+) )")).match(output);
    ASSERT_TRUE(m.hasMatch()) << output.toStdString();
    EXPECT_EQ(picture.width(), m.captured(1).toInt());
    EXPECT_EQ(picture.height(), m.captured(2).toInt());
}
