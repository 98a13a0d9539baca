#pragma once
// One vault on the real test store for the wallet's tests, opened in the application's shared
// session (the sheets the application opens work on it), and a second session whose whole loads
// can be made to fail. The reader helper is the one the build made.
#include "app/session/SessionFixture.h"
#include "support/Folders.h"
#include "import/ImportVault.h"
#include "app/session/VaultSession.h"
#include "text/VaultL.h"
#include "core/account/VaultSpace.h"
#include "design/windows/OffScreen.h"
#include "platform/WaitFor.h"
#include "support/Pictures.h"
#include "wallet/CardReader.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

namespace wallettest {

// A server whose whole loads can be made to fail, as the import sheets' tests use it.
using importtest::FlakyServer;

inline QString helperPath()
{
    return test::built(QStringLiteral("rariv-reader"));
}

class WalletVault : public ::testing::Test {
protected:
    static inline test::TestStore* store = nullptr;
    static inline sessiontest::Account account;

    static void SetUpTestSuite()
    {
        QStandardPaths::setTestModeEnabled(true);
        store = new test::TestStore;
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store->url().toString()});
        account = sessiontest::signUp(*store, QStringLiteral("wallet@example.org"));
        VaultSession::shared().open(account);
        test::runTask(VaultSession::shared().refresh());
        CardReader::setHelper(helperPath());
    }
    static void TearDownTestSuite()
    {
        VaultSession::shared().lock();
        account.reset();
        delete store;
        store = nullptr;
        AppConfig::setArgumentsForTesting(std::nullopt);
    }
    void SetUp() override
    {
        VaultL::setArabicForTesting(false);
        OffScreen::setOn(true);
        OffScreen::setLastSheet(nullptr);
    }
    void TearDown() override
    {
        OffScreen::setLastSheet(nullptr);
        OffScreen::setOn(false);
        VaultL::setArabicForTesting(std::nullopt);
    }

    static VaultSession& session() { return VaultSession::shared(); }
    // Saves a record into a space of the shared vault and reloads it.
    static VaultEntry save(const VaultRecord& record, const QString& space = QStringLiteral("vault"))
    {
        const VaultEntry saved = test::runTask(test::runTask(session().space(space)).save(record));
        test::runTask(session().refresh());
        return saved;
    }
    // The live entries with this title.
    static QList<VaultEntry> titled(const QString& title)
    {
        QList<VaultEntry> out;
        for (const VaultEntry& e : session().snapshot().entries)
            if (!e.trashed && e.record.title == title)
                out.append(e);
        return out;
    }
    template <class T> static T* lastSheet()
    {
        auto* sheet = qobject_cast<T*>(OffScreen::lastSheet());
        OffScreen::setLastSheet(nullptr);
        return sheet;
    }
};

} // namespace wallettest
