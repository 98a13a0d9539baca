#include "app/launch/AppConfig.h"
#include "demo/DemoRun.h"
#include "support/LocalServer.h"
#include "support/RunTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

// The demonstration's helpers, in process: the dummy files, one-line reports, the mailed code and
// the capture line of several windows.
namespace {

struct ServerArguments {
    explicit ServerArguments(const QUrl& server)
    {
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), server.toString()});
    }
    ~ServerArguments() { AppConfig::setArgumentsForTesting(std::nullopt); }
};

} // namespace

TEST(DemoHarness, DummyFilesHoldTheirPatternAndReplaceAnEarlierFile)
{
    const struct {
        qint64 bytes;
        QByteArray content;
    } cases[] = {{3, QByteArray("\x00\x1F\x3E", 3)}, {0, {}}, {-4, {}}, {10, QByteArray("\x00\x1F\x3E\x5D\x7C\x9B\xBA\xD9\xF8\x17", 10)}};
    for (const auto& c : cases) {
        const QString path = VaultDemo::temporaryFile(QStringLiteral("pattern.bin"), c.bytes);
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(VaultDemo::temporaryFolder()).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.content) << c.bytes;
    }
    EXPECT_EQ(QFileInfo(VaultDemo::temporaryFile(QStringLiteral("big.bin"), 1400000)).size(), 1400000);
    QDir(VaultDemo::temporaryFolder()).removeRecursively();
}

TEST(DemoHarness, AReportOfSeveralLinesBecomesOneLine)
{
    EXPECT_EQ(VaultDemo::oneLine(QStringLiteral("  \nfirst\r\nsecond\rthird\n\n")), QStringLiteral("first | second | third"));
    EXPECT_EQ(VaultDemo::oneLine(QStringLiteral("alone")), QStringLiteral("alone"));
}

// Only a text under "code" in a JSON object is a code; any other JSON gives an empty code, and an
// answer that is not JSON ends the run.
TEST(DemoHarness, TheMailedCodeIsReadFromTheTestStoresAnswer)
{
    test::LocalServer server;
    std::string body;
    std::string askedFor;
    server.http().Get("/test/mail", [&](const httplib::Request& req, httplib::Response& res) {
        askedFor = req.get_param_value("email");
        res.status = 404; // the status is not looked at
        res.set_content(body, "application/json");
    });
    const ServerArguments arguments(server.url());
    const struct {
        std::string body;
        QString code;
    } cases[] = {{R"({"code":"123456"})", QStringLiteral("123456")}, {"{}", {}}, {"[]", {}}, {R"(["123456"])", {}},
        {R"({"code":123456})", {}}, {R"({"error":"No mail for that address."})", {}}};
    for (const auto& c : cases) {
        body = c.body;
        EXPECT_EQ(test::runTask(VaultDemo::code(QStringLiteral("maya@example.com"))), c.code) << c.body;
    }
    EXPECT_EQ(askedFor, "maya@example.com");
    body = "<html>not json</html>";
    EXPECT_THROW(test::runTask(VaultDemo::code(QStringLiteral("maya@example.com"))), VaultDemo::DemoError);
}

// One group per window, each with its own number and frame, joined by ";", then the view shown
// (the last window's class) and the path.
TEST(DemoHarness, APictureOfTwoWindowsNamesBothFrames)
{
    const ServerArguments arguments(QUrl(QStringLiteral("http://127.0.0.1:9")));
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--shots"), QStringLiteral("out dir")});
    // Frames, not the windows' insides: the platform draws a border around each.
    QWidget first;
    first.show();
    first.setGeometry(QRect(120, 120, 1240, 780).marginsRemoved(first.windowHandle()->frameMargins()));
    QWidget second;
    second.show();
    second.setGeometry(QRect(300, 200, 480, 360).marginsRemoved(second.windowHandle()->frameMargins()));
    testing::internal::CaptureStdout();
    QElapsedTimer held;
    held.start();
    test::runTask(VaultDemo::picture({&first, &second}, QStringLiteral("18-once")));
    // No driver marks the capture taken here: the run holds still for the driver's capture.
    EXPECT_GE(held.elapsed(), qint64(VaultDemo::unmarkedCapture * 1000));
    const QString output = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_TRUE(output.endsWith(QStringLiteral("SHOT %1@120,120,1240,780;%2@300,200,480,360 QWidget out dir/18-once.png\n")
                                    .arg(first.winId())
                                    .arg(second.winId())))
        << output.toStdString();
}
