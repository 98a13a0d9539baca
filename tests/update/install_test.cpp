// The updater against the real test store serving a feed and an archive made here, installing into
// a private install folder. Nothing runs the new program: the relaunch is recorded.
#include "Zip.h"
#include "support/Folders.h"
#include "text/QNLanguage.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/messages/QNAlert.h"
#include "platform/Appearance.h"
#include "platform/Codec.h"
#include "platform/Paths.h"
#include "platform/SharedSettings.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Keys.h"
#include "platform/WaitFor.h"
#include "support/RunTask.h"
#include "support/TestStore.h"
#include "update/QuenorUpdate.h"
#include "update/UpdateInstall.h"
#include "update/UpdatePanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

using namespace QuenorUpdate;

namespace {

// Differs from the script SetUp writes for 1.0, so comparing bytes tells which copy `current`
// leads to.
const QByteArray newProgram = "#!/bin/sh\necho 2.0\n";

// An archive that install accepts. The readme's mode 0104666 carries the set-user-id bit and write
// access for group and others, which the install test looks for afterwards.
QByteArray goodArchive()
{
    return test::zip({
        {"bin/", {}, 040755},
        {"bin/quenor-rariv", newProgram, 0100755},
        {"share/readme.txt", "hello", 0104666}, // set-user-id and world-write are dropped
    });
}

// Each test gets its own store, signing key and install folder laid out as a real one: a versioned
// folder with the program, and the link `current` pointing at it. The updater reads its
// surroundings from settings(), which outlives the fixture, so SetUp points it at these objects
// and TearDown takes the place, the clock and the callback away again.
class Updater : public ::testing::Test {
protected:
    test::TestStore store;
    QTemporaryDir install;
    // The public half goes into the settings and the private half signs in publish, so feeds are
    // accepted by default.
    Crypto::KeyPair maker = Crypto::Ed25519::generate();
    std::shared_ptr<MemorySettingsStore> own = std::make_shared<MemorySettingsStore>();
    // Written by the relaunch callback; while it is empty, no relaunch has been asked for.
    QString relaunched;
    // Numbers the archives, so each publish has an address of its own while the feed at vault.json
    // is replaced.
    int published = 0;

    void SetUp() override
    {
        ASSERT_TRUE(QDir(install.path()).mkpath("quenor-rariv-1.0/bin"));
        QFile program(install.filePath("quenor-rariv-1.0/bin/quenor-rariv"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\necho 1.0\n");
        program.close();
        program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The link's target is relative, so it resolves inside the temporary install folder.
        ASSERT_TRUE(QFile::link("quenor-rariv-1.0", install.filePath("current")));

        QNLanguage::setOwn(own);
        own->setValue(feedKey, store.url().toString() + "/updates/vault.json");
        Settings& s = settings();
        s.publicKey = maker.publicKey;
        s.version = "1.0";
        s.build = "0";
        // 64 << 10 is 65536 bytes: the good archive fits easily, the 102400-byte entry in the
        // refusals does not.
        s.maxDownload = 64 << 10;
        s.place = Place::of(install.filePath("quenor-rariv-1.0/bin/quenor-rariv"));
        ASSERT_TRUE(s.place);
        s.packaged = false;
        // A fixed time, in seconds since the start of 2001. Adding 978307200 gives Unix time, as
        // the silent checks' test does.
        s.clock = TestClock {800'000'000};
        s.relaunch = [this](const QString& program) { relaunched = program; };
        OffScreen::setOn(true);
    }

    void TearDown() override
    {
        OffScreen::setOn(false);
        QNLanguage::setOwn(nullptr);
        // The settings live on after the test, and the callback holds `this`; left in place it
        // would write into a destroyed fixture.
        settings().place.reset();
        settings().relaunch = {};
        settings().clock = Clock();
    }

    // Serves an archive and a feed naming it, signed by `key` (the maker's unless given).
    Feed publish(const QString& version, const QByteArray& archive, std::optional<QByteArray> digestOf = {},
        const Crypto::SecretBytes* key = nullptr, std::optional<QString> url = {})
    {
        // The counter goes up before use, so the first archive is app-1.zip.
        const QString name = QStringLiteral("app-%1.zip").arg(++published);
        EXPECT_EQ(store.send("PUT", store.url().resolved(QUrl("/test/updates/" + name)), archive).status, 200);
        // With `digestOf` the feed names the digest of other bytes, and the signature is still
        // valid for it. That separates a download that doesn't match from a feed that isn't
        // signed.
        const QString sha256 = Codec::hex(Crypto::sha256(digestOf.value_or(archive)));
        const QByteArray sig = Crypto::Ed25519::sign(key ? *key : maker.privateKey, signedText(version, {}, sha256));
        // This form of arg fills all four places in one pass, so a percent sign inside an address
        // can't be taken for a placeholder. The digest is sent in upper case although the
        // signature was made over the form Codec::hex gives.
        const QString feed = QStringLiteral(R"({"version":"%1","url":"%2","sha256":"%3","sig":"%4"})")
                                 .arg(version, url.value_or(store.url().toString() + "/updates/" + name),
                                     sha256.toUpper(), Codec::base64(sig));
        EXPECT_EQ(
            store.send("PUT", store.url().resolved(QUrl("/test/updates/vault.json")), feed.toUtf8()).status, 200);
        // Decoded from the same text the store serves, so install(feed) and a check through the
        // network see the same feed.
        return *Feed::decode(feed.toUtf8());
    }

    QStringList entries() const
    {
        // Hidden names are listed too, so a leftover work folder can't escape notice, and sorting
        // by name lets tests compare whole lists.
        return QDir(install.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Qt gives the target as an absolute path even though the link is relative, so callers can
    // append to it directly.
    QString current() const { return QFileInfo(install.filePath("current")).symLinkTarget(); }
    QStringList scratchFolders() const
    {
        // The updater's work folders lie in the app's private temporary folder, outside the
        // install folder, so entries() would not show them.
        return QDir(Paths::privateTempFolder()).entryList({"quenor-update-*"}, QDir::Dirs | QDir::Hidden);
    }

    // The newest unanswered alert, once one shows.
    QNAlertDialog* nextAlert()
    {
        // The last sheet may still be an alert the test has already answered, so waiting goes on
        // until an unanswered one takes its place. Returns null if none comes in time, or if the
        // last sheet isn't an alert.
        QNAlertDialog* found = nullptr;
        test::waitFor([&] {
            found = qobject_cast<QNAlertDialog*>(OffScreen::lastSheet());
            return found && !found->isAnswered();
        });
        return found && !found->isAnswered() ? found : nullptr;
    }
};

void log(const QString& line)
{
    // Flushed line by line, so that the log stays in step with the test's other output and isn't
    // lost if the test crashes.
    std::printf("update: %s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

// A newer, signed version installs beside the running one, `current` turns to it, and the
// relaunch starts the program through `current`.
TEST_F(Updater, InstallsANewerSignedVersion)
{
    // Read before installing, as `current` points elsewhere afterwards.
    const QString before = current();
    const Feed feed = publish("2.0", goodArchive());
    // No value means success; a failure would come back as the message to show.
    EXPECT_EQ(test::runTask(QuenorUpdate::install(feed)), std::nullopt);

    EXPECT_EQ(relaunched, install.filePath("current/bin/quenor-rariv"));
    EXPECT_EQ(QFileInfo(current()).fileName(), "quenor-rariv-2.0");
    QFile program(install.filePath("current/bin/quenor-rariv"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), newProgram);
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    const QFile::Permissions readme = QFile::permissions(install.filePath("current/share/readme.txt"));
    EXPECT_FALSE(readme & (QFileDevice::WriteOther | QFileDevice::WriteGroup));
    // The old version stays whole beside it; nothing of the attempt is left over.
    EXPECT_TRUE(QFileInfo::exists(before + "/bin/quenor-rariv"));
    // The exact list, so a half-unpacked folder or a spare link left behind would fail here.
    EXPECT_EQ(entries(), QStringList({"current", "quenor-rariv-1.0", "quenor-rariv-2.0"}));
    EXPECT_TRUE(scratchFolders().isEmpty());
}

// Every refusal leaves the running copy and the install folder as they were.
TEST_F(Updater, RefusalsLeaveTheRunningCopyAlone)
{
    // A sound key pair that isn't the one in the settings: its signatures are well formed but
    // don't verify.
    const Crypto::KeyPair stranger = Crypto::Ed25519::generate();
    const QString didntMatch = "The download didn't match. Nothing was changed.";
    const QString couldntDownload = "Couldn't download it. Your current version still works.";
    const QString refusedArchive
        = "The update's archive doesn't hold a copy of the app that can be installed safely, so nothing was changed.";
    // install is called directly, with no check before it, so it has to refuse bad signatures and
    // old versions by itself. The message tells how far each attempt got: a feed or digest that
    // doesn't hold, a download that is refused, or an archive whose contents are. The feeds are
    // functions, so each archive is uploaded only when its case runs.
    const struct {
        const char* what;
        std::function<Feed()> feed;
        QString message;
    } cases[] = {
        {"signed by another key", [&] { return publish("2.0", goodArchive(), {}, &stranger.privateKey); }, didntMatch},
        {"another archive's digest", [&] { return publish("2.0", goodArchive(), QByteArray("other")); }, didntMatch},
        {"an older version", [&] { return publish("0.9", goodArchive()); }, didntMatch},
        {"the same version", [&] { return publish("1.0", goodArchive()); }, didntMatch},
        {"too large a download",
            [&] {
                // Entries are stored uncompressed, so 100 << 10 bytes of "x" really are 102400
                // bytes to download, above the limit of 65536.
                return publish("2.0",
                    test::zip({{"bin/quenor-rariv", newProgram, 0100755}, {"big", QByteArray(100 << 10, 'x')}}));
            },
            couldntDownload},
        {"plain http elsewhere",
            [&] { return publish("2.0", goodArchive(), {}, nullptr, QString("http://example.com/a.zip")); },
            couldntDownload},
        {"a path out of the folder",
            [&] { return publish("2.0", test::zip({{"bin/quenor-rariv", newProgram, 0100755}, {"../escaped", "x"}})); },
            refusedArchive},
        {"a link out of the folder",
            [&] {
                // Mode 0120777 marks a symbolic link, and a link's bytes are its target: unpacked
                // as asked, bin/passwd would point at /etc/passwd.
                return publish("2.0",
                    test::zip({{"bin/quenor-rariv", newProgram, 0100755}, {"bin/passwd", "/etc/passwd", 0120777}}));
            },
            refusedArchive},
        {"no program", [&] { return publish("2.0", test::zip({{"bin/other", newProgram, 0100755}})); }, refusedArchive},
        {"not an archive", [&] { return publish("2.0", "not a zip at all"); }, refusedArchive},
    };
    // Taken once, before the first case; all cases are held against this one state.
    const QStringList before = entries();
    const QString link = current();
    for (const auto& c : cases) {
        const std::optional<QString> message = test::runTask(QuenorUpdate::install(c.feed()));
        EXPECT_EQ(message, c.message) << c.what;
        EXPECT_EQ(entries(), before) << c.what;
        EXPECT_EQ(current(), link) << c.what;
        EXPECT_TRUE(relaunched.isEmpty()) << c.what;
        EXPECT_TRUE(scratchFolders().isEmpty()) << c.what;
    }
    // entries() sees only the install folder's inside, so the folder above it is looked at
    // separately.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(install.path()).absolutePath() + "/escaped"));
}

// The whole road from the menu: the check finds a signed, newer feed, the person says Update Now,
// the panel stands while it installs, and the relaunch is asked for. A feed whose signature does
// not hold is a failed check: nothing is offered and the last check is not recorded.
TEST_F(Updater, CheckOfferInstallAndARefusedFeed)
{
    // The returned feed isn't needed here, as checkNow fetches it from the store itself.
    publish("2.0", goodArchive());
    log("feed at " + feedURL()->toString() + " offers 2.0; running 1.0");
    // Kept as a running task and not passed to runTask: the check goes on until its alerts are
    // answered, and this test gives the answers further down.
    auto checking = checkNow(true);
    QNAlertDialog* offer = nextAlert();
    ASSERT_TRUE(offer);
    log("alert: " + offer->title() + " / " + offer->detail());
    EXPECT_EQ(offer->title(), "Quenor Rariv 2.0 is ready");
    EXPECT_EQ(offer->detail(), "A newer version is available. You have 1.0.");
    offer->answer(QNAlertDialog::firstButton);
    log("answered: Update Now");
    ASSERT_TRUE(test::waitFor([this] { return !relaunched.isEmpty(); }));
    log("relaunch asked for " + relaunched + "; current -> " + QFileInfo(current()).fileName());
    // The relaunch is asked for before the check has wound up, so the panel and the check are
    // waited for separately. The settings change below, which must not happen under a running
    // check.
    ASSERT_TRUE(test::waitFor([] { return window() == nullptr && !isChecking(); }));
    EXPECT_TRUE(own->value(lastCheckKey).isValid());

    // Removed so that the later look at this key speaks of the refused check alone, not of the
    // successful one before.
    own->remove(lastCheckKey);
    relaunched.clear();
    // Plays the part of the relaunched program. 3.0 is newer than this, which leaves the signature
    // as the reason to refuse.
    settings().version = "2.0";
    const Crypto::KeyPair stranger = Crypto::Ed25519::generate();
    publish("3.0", goodArchive(), {}, &stranger.privateKey);
    log("feed offers 3.0 signed by another key");
    auto refused = checkNow(true);
    QNAlertDialog* failure = nextAlert();
    ASSERT_TRUE(failure);
    log("alert: " + failure->title() + " / " + failure->detail());
    EXPECT_EQ(failure->title(), "Couldn't check for updates");
    failure->answer(QNAlertDialog::firstButton);
    ASSERT_TRUE(test::waitFor([] { return !isChecking(); }));
    EXPECT_FALSE(own->value(lastCheckKey).isValid());
    EXPECT_TRUE(relaunched.isEmpty());
    log("nothing offered; current stays " + QFileInfo(current()).fileName());

    // A build without the update key asks nothing and says why, in both languages.
    const QByteArray key = settings().publicKey;
    // The key was set aside first and is put back after the loop.
    settings().publicKey.clear();
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        auto keyless = checkNow(true);
        QNAlertDialog* told = nextAlert();
        ASSERT_TRUE(told);
        EXPECT_EQ(told->detail(),
            arabic ? QStringLiteral("بُنيت هذه النسخة من Rariv دون مفتاح للتحديثات، لذا لا يمكنها البحث عنها. احصل على "
                                    "النسخ الجديدة من حيث حصلت على هذه.")
                   : QStringLiteral("This copy of Rariv was built without an update key, so it can't check for updates. "
                                    "Get new versions where you got this one."));
        told->answer(QNAlertDialog::firstButton);
        ASSERT_TRUE(test::waitFor([] { return !isChecking(); }));
    }
    // No value lifts the override, which would otherwise stay on for later tests.
    VaultL::setArabicForTesting(std::nullopt);
    settings().publicKey = key;
}

// Silent checks: at most once a day, unless a test feed is set; a copy the package manager owns
// never checks.
TEST_F(Updater, SilentChecksOncePerDay)
{
    publish("1.0", goodArchive()); // nothing newer: a silent check shows nothing
    own->remove(feedKey);
    settings().siteHost = QStringLiteral("127.0.0.1:%1").arg(store.port()); // https: never answers
    // One second short of a day before the test clock's 800000000, so 799913601: the latest check
    // that still holds back the next one.
    const double last = 800'000'000.0 - 86399;
    // The settings keep a date counted from 1970, hence the added 978307200, the seconds between
    // the start of 1970 and that of 2001.
    own->setValue(lastCheckKey, QDateTime::fromSecsSinceEpoch(qint64(last + 978307200), Qt::UTC));
    test::runTask(checkNow(false));
    EXPECT_EQ(own->value(lastCheckKey).toDateTime().toSecsSinceEpoch(), qint64(last + 978307200));

    // With the test feed set, the day's limit is lifted and the check goes through.
    own->setValue(feedKey, store.url().toString() + "/updates/vault.json");
    test::runTask(checkNow(false));
    // The time recorded is the test clock's, 1778307200 in Unix time, not the computer's.
    EXPECT_EQ(own->value(lastCheckKey).toDateTime().toSecsSinceEpoch(), qint64(800'000'000.0 + 978307200));

    // This check is asked for by the person, yet it records nothing for a packaged copy, and it
    // ends without an alert being answered.
    settings().packaged = true;
    own->remove(lastCheckKey);
    test::runTask(checkNow(true));
    EXPECT_FALSE(own->value(lastCheckKey).isValid());
    EXPECT_FALSE(canInstall());
    settings().packaged = false;
}

// Pictures of every alert and the panel, in both languages and both appearances.
TEST_F(Updater, Pictures)
{
    QDir folder(test::picturesRoot() + "/update-pictures");
    ASSERT_TRUE(folder.mkpath("."));
    // Sizes the view to its contents before drawing it into a picture, as nothing else lays it out
    // for the grab. Names come out like offer-ar-dark.png.
    auto save = [&](QWidget* view, const QString& name, const QString& look) {
        view->adjustSize();
        const QString file = folder.filePath(name + "-" + look + ".png");
        EXPECT_TRUE(view->grab().save(file)) << file.toStdString();
    };
    for (bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        // The direction is set along with the language, since forcing the texts to Arabic is a
        // separate switch from mirroring the layout.
        QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        for (auto scheme : {Appearance::Scheme::light, Appearance::Scheme::dark}) {
            Appearance::shared().setForced(scheme);
            const QString look = QString(arabic ? "ar" : "en") + (scheme == Appearance::Scheme::dark ? "-dark" : "-light");
            settings().version = "1.0";

            // Same version as the running one: a check the person asked for answers with an alert,
            // where a silent one shows nothing.
            publish("1.0", goodArchive());
            auto upToDate = checkNow(true);
            QNAlertDialog* alert = nextAlert();
            ASSERT_TRUE(alert);
            save(alert, "up-to-date", look);
            alert->answer(QNAlertDialog::firstButton);
            ASSERT_TRUE(test::waitFor([] { return !isChecking(); }));

            const Crypto::KeyPair stranger = Crypto::Ed25519::generate();
            publish("2.0", goodArchive(), {}, &stranger.privateKey);
            auto failed = checkNow(true);
            alert = nextAlert();
            ASSERT_TRUE(alert);
            save(alert, "check-failed", look);
            alert->answer(QNAlertDialog::firstButton);
            ASSERT_TRUE(test::waitFor([] { return !isChecking(); }));

            // Properly signed and with the right digest, so it is offered; the "../escaped" entry
            // makes the install fail after Update Now. One check thus gives both the offer and the
            // failure alert.
            publish("2.0", test::zip({{"bin/quenor-rariv", newProgram, 0100755}, {"../escaped", "x"}}));
            auto offered = checkNow(true);
            alert = nextAlert();
            ASSERT_TRUE(alert);
            save(alert, "offer", look);
            alert->answer(QNAlertDialog::firstButton);
            // The offer has been answered by now, so this waits for the failure alert.
            alert = nextAlert();
            ASSERT_TRUE(alert);
            save(alert, "install-failed", look);
            alert->answer(QNAlertDialog::firstButton);
            ASSERT_TRUE(test::waitFor([] { return !isChecking() && window() == nullptr; }));

            // Made on its own, with no install behind it, so it stands still for the picture.
            UpdatePanel panel;
            save(&panel, "installing", look);
        }
    }
    // Language, direction and appearance belong to the whole process, so they are handed back for
    // the tests that follow.
    VaultL::setArabicForTesting(std::nullopt);
    QApplication::setLayoutDirection(Qt::LeftToRight);
    Appearance::shared().setForced(std::nullopt);
}

// A copy that can't be put in place says why in the interface's language, also where the system
// refused: no English sentence inside the Arabic one, only the error's code set apart.
TEST(UpdateInstall, WhyACopyCannotBePutInPlaceReadsInArabic)
{
    QTemporaryDir folder;
    VaultL::setArabicForTesting(true);
    // The install folder named here was never made, so the failure is the app's own finding and
    // comes with the app's own words, not the system's.
    const Installed gone = putInPlace(Place {folder.filePath(QStringLiteral("missing"))}, QString(), QStringLiteral("v2"), {});
    EXPECT_EQ(gone.failure, Installed::Failure::replace);
    EXPECT_EQ(gone.detail, QStringLiteral("مجلد التثبيت لم يعد موجوداً"));
    // systemRefusal reads errno, which any call in between may overwrite, so it is set right
    // before each use.
    errno = EACCES;
    const QString refused = systemRefusal();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("رفض النظام ذلك"))) << refused.toStdString();
    // The two marks isolate the Latin code, so that it doesn't disturb the order of the
    // right-to-left text around it.
    EXPECT_TRUE(refused.contains(QStringLiteral("\u2068EACCES\u2069")));
    VaultL::setArabicForTesting(false);
    errno = EACCES;
    // In English the system's own sentence is used as it is.
    EXPECT_EQ(systemRefusal(), QString::fromLocal8Bit(std::strerror(EACCES)));
    VaultL::setArabicForTesting(std::nullopt);
}
