// qv as a browser's native-messaging host against a bridge on the test's socket: the framing
// however the bytes are split, limits both ways, replies paired with their messages by "id", the
// browser's name set by qv alone, and the end of standard input ending the host.
#include "BridgeFixture.h"
#include "support/Folders.h"

#include "bridge/commands/BrowserFamilies.h"

#include <QProcess>
#include <algorithm>
#include <cstring>

using namespace bridgetest;

namespace {

// qv writes keys in its own order; what counts is the keys and their values.
using Reply = nlohmann::json;

QByteArray frame(const QByteArray& json)
{
    const quint32 length = quint32(json.size());
    return QByteArray(reinterpret_cast<const char*>(&length), sizeof length) + json;
}

class Host : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        caller.ownHelper = true;
        // "peek" answers after as many milliseconds as its argument says, naming the via it got;
        // "generate" answers with as many letters as its argument says.
        LocalBridge::Families& families = LocalBridge::families();
        families.browserUnlock = [](const LocalBridge::Routed& routed, LocalBridge::Reply reply) {
            const QString arg = routed.request.args.value(0);
            const QString via = routed.request.via.value_or(QStringLiteral("none"));
            QTimer::singleShot(arg.toInt(), [reply, text = via + QLatin1Char(':') + arg] {
                reply({{"out", text.toStdString()}});
            });
        };
        families.passwordSaving = [](const LocalBridge::Routed& routed, LocalBridge::Reply reply) {
            reply({{"out", std::string(size_t(routed.request.args.value(0).toInt()), 'a')}});
        };
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENOR_RARIV_SOCKET"), socket);
        env.insert(QStringLiteral("QUENOR_RARIV_CHROMIUM_EXTENSIONS"), QStringLiteral("abcdefghijklmnopabcdefghijklmnop"));
        host.setProcessEnvironment(env);
        host.start(test::built(QStringLiteral("qv")),
            {QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop/")});
        ASSERT_TRUE(host.waitForStarted());
    }
    void TearDown() override
    {
        host.closeWriteChannel();
        waitFor([&] { return host.state() == QProcess::NotRunning; });
        BrowserFamilies::remove();
        BridgeTest::TearDown();
    }

    // The next `count` replies, in the order they came.
    std::vector<Reply> replies(size_t count)
    {
        std::vector<Reply> out;
        waitFor([&] {
            received += host.readAllStandardOutput();
            while (received.size() >= 4) {
                quint32 length = 0;
                std::memcpy(&length, received.constData(), 4);
                if (received.size() < 4 + qsizetype(length))
                    break;
                out.push_back(Reply::parse(received.mid(4, length).toStdString(), nullptr, false));
                received.remove(0, 4 + length);
            }
            return out.size() >= count;
        });
        return out;
    }

    QProcess host;
    QByteArray received;
};

} // namespace

TEST_F(Host, SplitMessagesInFlightArePairedById)
{
    // Three messages, the slowest first, written a few bytes at a time across the frames.
    QByteArray bytes = frame(R"({"id":1,"command":"peek","args":["600"],"via":"Evil"})")
        + frame(R"({"id":"two","command":"peek","args":["0"]})") + frame(R"({"command":"peek","args":["200"]})");
    for (qsizetype at = 0; at < bytes.size(); at += 3) {
        host.write(bytes.mid(at, 3));
        host.waitForBytesWritten();
    }
    const std::vector<Reply> got = replies(3);
    ASSERT_EQ(got.size(), 3u);
    // The via is qv's finding from its parent (this test program); the message's own is dropped.
    const std::string self = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    EXPECT_EQ(got[0], Reply({{"out", self + ":0"}, {"id", "two"}}));
    EXPECT_EQ(got[1], Reply({{"out", self + ":200"}}));
    EXPECT_EQ(got[2], Reply({{"out", self + ":600"}, {"id", 1}}));
}

TEST_F(Host, LimitsAndBadMessagesGetErrorReplies)
{
    QByteArray tooLong(64 * 1024 + 1, ' ');
    host.write(frame(QByteArray()));
    host.write(frame(tooLong));
    host.write(frame("[1,2]"));
    host.write(frame(R"({"id":7,"command":"generate","args":["1048600"]})"));
    host.write(frame(R"({"id":8,"command":"generate","args":["3"]})"));
    std::vector<Reply> got = replies(5);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], Reply({{"error", "That wasn't understood."}}));
    EXPECT_EQ(got[1], Reply({{"error", "The message is too long."}}));
    EXPECT_EQ(got[2], Reply({{"error", "That wasn't understood."}}));
    // An over-long message is skipped whole: what follows it reads as before. The two answers
    // from the Rariv come in whichever order they finish.
    std::sort(got.begin() + 3, got.end(), [](const Reply& a, const Reply& b) { return a["id"] < b["id"]; });
    EXPECT_EQ(got[3], Reply({{"error", "The answer is too long for the browser."}, {"id", 7}}));
    EXPECT_EQ(got[4], Reply({{"out", "aaa"}, {"id", 8}}));
}

TEST_F(Host, TheEndOfInputEndsTheHostEvenMidMessage)
{
    const QByteArray whole = frame(R"({"id":1,"command":"peek","args":["0"]})");
    host.write(whole.left(whole.size() - 5));
    host.closeWriteChannel();
    ASSERT_TRUE(waitFor([&] { return host.state() == QProcess::NotRunning; }));
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_TRUE(host.readAllStandardOutput().isEmpty());
}

// An extension that is not one of the build's hears "Not allowed." from qv itself, and nothing
// reaches the Rariv; the build's own, in either browser's form, goes on to it (here there is no
// Rariv to answer).
TEST(HostExtensions, QvAnswersOnlyTheBuildsExtensions)
{
    const QString ours = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
    const QString manifest = QStringLiteral("/home/a/.mozilla/native-messaging-hosts/com.quenor.rariv.json");
    struct Case {
        QStringList args;
        const char* error;
    };
    for (const Case& c : {Case {{QStringLiteral("chrome-extension://") + ours + QLatin1Char('/')}, "Quenor Rariv isn't running."},
             Case {{manifest, QStringLiteral("rariv@quenor.example")}, "Quenor Rariv isn't running."},
             Case {{QStringLiteral("chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba/")}, "Not allowed."},
             Case {{manifest, QStringLiteral("other@example.org")}, "Not allowed."},
             // A Chromium id given as Firefox's, and an origin with something after it.
             Case {{manifest, ours}, "Not allowed."},
             Case {{QStringLiteral("chrome-extension://") + ours + QStringLiteral("/x")}, "Not allowed."}}) {
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENOR_RARIV_SOCKET"), QStringLiteral("/nonexistent/qv.sock"));
        env.insert(QStringLiteral("QUENOR_RARIV_CHROMIUM_EXTENSIONS"), ours);
        env.insert(QStringLiteral("QUENOR_RARIV_FIREFOX_EXTENSIONS"), QStringLiteral("rariv@quenor.example"));
        host.setProcessEnvironment(env);
        host.start(test::built(QStringLiteral("qv")), c.args);
        ASSERT_TRUE(host.waitForStarted());
        host.write(frame(R"({"id":3,"command":"peek","args":["example.org"]})"));
        QByteArray out;
        waitFor([&] {
            out += host.readAllStandardOutput();
            quint32 length = 0;
            if (out.size() >= 4)
                std::memcpy(&length, out.constData(), 4);
            return out.size() >= 4 && out.size() >= 4 + qsizetype(length);
        });
        host.closeWriteChannel();
        host.waitForFinished(5000);
        EXPECT_EQ(Reply::parse(out.mid(4).toStdString(), nullptr, false), Reply({{"error", c.error}, {"id", 3}}))
            << qPrintable(c.args.join(u' '));
    }
}
