/*
 * Tests the sheet that shows the link code, from its QR image to its status texts. Building a
 * sheet starts a real server on faked network interfaces, and a socket in the same thread plays
 * the phone, so progress depends on running the event loop. The Settings object must exist before
 * a sheet is built, because the sheet looks up the interfaces in its constructor. The last test
 * takes pictures of the ready, sent and offline states in each language and look.
 */
#include "app/launch/AppConfig.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/display/QNImageView.h"
#include "design/tokens/QNLook.h"
#include "design/display/QNWrapLabel.h"
#include "platform/crypto/Keys.h"
#include "sharing/PhoneLinkSheet.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace VaultPhoneLink;

namespace {

using test::picture;
using test::settle;

// Paints the sheet's ground under its own look, as presenting it does, and shows it on its own.
void showUnder(PhoneLinkSheet* sheet, bool arabic, QNLook look)
{
    sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    QN::setLook(sheet, look);
    // The switch covers the present() call alone and is off again before show().
    OffScreen::setOn(true);
    sheet->present(nullptr);
    OffScreen::setOn(false);
    sheet->show();
}

// Holds the process-wide state for one test. Declare it before the sheet, so that it is destroyed
// after the sheet.
struct Settings {
    Settings()
    {
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--demo")});
        AppConfig::resetDefaultsForTesting();
        PhoneLinkServer::interfaces() = [] {
            return QList<NetworkEntry> {
                NetworkEntry {QStringLiteral("wlp2s0"), QNetworkInterface::IsUp | QNetworkInterface::IsRunning,
                    QNetworkInterface::Wifi, {QHostAddress(QStringLiteral("192.168.1.20"))}}};
        };
    }
    ~Settings()
    {
        PhoneLinkServer::interfaces() = nullptr;
        AppConfig::setArgumentsForTesting(std::nullopt);
        AppConfig::resetDefaultsForTesting();
        // The constructor does not set the language, but tests do while this object lives, so it
        // is put back here.
        VaultL::setArabicForTesting(std::nullopt);
    }
};

// Plays the phone that scanned the sheet's code; gives the answer line.
QByteArray scanAndAsk(PhoneLinkSheet* sheet, std::optional<QByteArray> token = std::nullopt)
{
    // The sheet has a code only after the event loop has run, so callers settle first.
    const std::optional<Code> code = Code::parse(sheet->codeText());
    EXPECT_TRUE(code);
    // EXPECT_TRUE records a failure and carries on, so this return keeps the empty optional from
    // being dereferenced below.
    if (!code)
        return {};
    const Crypto::KeyPair key = Crypto::X25519::generate();
    QTcpSocket phone;
    QByteArray got;
    bool closed = false;
    QObject::connect(&phone, &QTcpSocket::readyRead, [&] { got += phone.readAll(); });
    QObject::connect(&phone, &QTcpSocket::disconnected, [&] { closed = true; });
    // There is no wait for the connection: the socket buffers what is written while it is still
    // connecting.
    phone.connectToHost(QHostAddress::LocalHost, code->port);
    phone.write(ask(token.value_or(code->token), key.publicKey));
    // Server and phone share this thread, so the loop must process events for either to move. A
    // connection that fails outright sets no flag here and ends at the five-second deadline.
    QDeadlineTimer deadline(5000);
    while (!closed && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    // With the code's own token the answer must open and name the same e-mail. With a token from
    // the caller the raw line is returned for the caller to compare.
    if (!token) {
        EXPECT_EQ(open(got, *code, key.privateKey).email, code->email);
    }
    return got;
}

const Handoff handoff {
    QStringLiteral("ana@example.org"), QStringLiteral("QV1-ABCDE-FGHJK-LMNPQ-RSTUV-WXYZ23"), std::nullopt};

} // namespace

TEST(PhoneLinkSheet, QrImageIsTenPixelsAModule)
{
    const QImage image = PhoneLinkSheet::qr(QStringLiteral("quenor-vault://link?v=2"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    EXPECT_EQ(image.width() % 10, 0);
    // The finder pattern's corner module, inside the quiet zone, is dark and fills 10 by 10 pixels.
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::black));
    // The quiet zone is two modules wide, 2 × 10 = 20 pixels, so the first dark module covers 20
    // to 29 and pixel 19 is still white.
    EXPECT_EQ(image.pixelColor(29, 29), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(19, 19), QColor(Qt::white));
}

TEST(PhoneLinkSheet, ShowsTheCodeThenTheSuccess)
{
    Settings settings;
    VaultL::setArabicForTesting(false);
    EXPECT_FALSE(PhoneLinkSheet::linked());
    auto sheet = std::make_unique<PhoneLinkSheet>(handoff);
    // The code arrives through the event loop, so the first text is still in place until settle()
    // runs.
    EXPECT_EQ(sheet->status()->text(), QStringLiteral("Getting the code ready…"));
    settle();
    EXPECT_EQ(sheet->status()->text(), QStringLiteral("Waiting for your phone…"));
    EXPECT_TRUE(sheet->picture()->hasImage());

    // A refused phone changes nothing on the sheet: the same code stays up, and the next call uses
    // it successfully.
    EXPECT_EQ(scanAndAsk(sheet.get(), QByteArray(16, 'x')), refusal(Problem::wrongToken));
    EXPECT_EQ(sheet->status()->text(), QStringLiteral("Waiting for your phone…"));
    EXPECT_EQ(sheet->closeButton()->text(), QStringLiteral("Close"));
    EXPECT_FALSE(PhoneLinkSheet::linked());

    scanAndAsk(sheet.get());
    EXPECT_EQ(
        sheet->status()->text(), QStringLiteral("Your phone has your Rariv. Open it there with Face ID or a PIN."));
    EXPECT_EQ(sheet->closeButton()->text(), QStringLiteral("Done"));
    EXPECT_TRUE(PhoneLinkSheet::linked());
    sheet->dismiss();
}

TEST(PhoneLinkSheet, ClosingStopsTheServer)
{
    Settings settings;
    auto sheet = std::make_unique<PhoneLinkSheet>(handoff);
    PhoneLinkServer* server = sheet->server();
    ASSERT_TRUE(server);
    sheet->dismiss();
    // Dismissing drops the server, so the pointer taken above must not be used from here on.
    // Running the event loop afterwards gives a late report the chance to surface.
    EXPECT_EQ(sheet->server(), nullptr);
    settle();
}

TEST(PhoneLinkSheet, PicturesInBothLanguagesAndLooks)
{
    Settings settings;
    test::inEachLanguageAndLook([](bool arabic, QNLook look, const QString& suffix) {
        struct Step {
            const char* name;
            std::function<void(PhoneLinkSheet*)> act;
        };
        const Step steps[] = {
            {"phone-link-ready", [](PhoneLinkSheet*) {}},
            {"phone-link-sent", [](PhoneLinkSheet* sheet) { scanAndAsk(sheet); }},
        };
        for (const Step& step : steps) {
            // Each step gets its own sheet, because a server that has handed over once is done.
            auto* sheet = new PhoneLinkSheet(handoff);
            if (!sheet->codeText().isEmpty() || !sheet->server())
                ADD_FAILURE() << "ready before the event loop ran";
            showUnder(sheet, arabic, look);
            settle();
            step.act(sheet);
            // Fitting comes after the step, since a successful handoff changes the status text and
            // with it the room needed.
            sheet->fit();
            picture(sheet, QString::fromLatin1(step.name) + suffix);
            sheet->dismiss();
        }
        // The empty list is in force just while the offline sheet is built. Its status is final
        // straight away, so the usual interfaces can return before it is shown.
        const auto interfaces = PhoneLinkServer::interfaces();
        PhoneLinkServer::interfaces() = [] { return QList<NetworkEntry>(); };
        auto* offline = new PhoneLinkSheet(handoff);
        PhoneLinkServer::interfaces() = interfaces;
        EXPECT_EQ(offline->status()->text(), PhoneLinkServer::noNetworkText());
        showUnder(offline, arabic, look);
        offline->fit();
        picture(offline, QStringLiteral("phone-link-no-network") + suffix);
        offline->dismiss();
    });
}
