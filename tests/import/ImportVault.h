#pragma once
// A vault on the real test store for the import sheets' tests: signed up, opened, loaded, in
// English, with a server whose whole loads can be made to fail (a dropped connection).
#include "app/session/SessionFixture.h"
#include "app/views/Sheet.h"
#include "text/VaultL.h"
#include "support/Pictures.h"

#include <QLayout>
#include <QScrollArea>

namespace importtest {

class FlakyServer : public LiveSessionServer {
public:
    int failures = 0;
    QCoro::Task<QList<VaultEntry>> everything(Account account) override
    {
        if (failures > 0) {
            --failures;
            throw VaultError::unreachable(QStringLiteral("connection dropped"));
        }
        co_return co_await LiveSessionServer::everything(std::move(account));
    }
    // While a failure waits, the session's own sync ticks find the connection down too, so the
    // failure is left for the reload the test means however slowly the test runs.
    QCoro::Task<SessionTypes::Changes> changes(Account account, std::optional<QString> since) override
    {
        if (failures > 0)
            throw VaultError::unreachable(QStringLiteral("connection dropped"));
        co_return co_await LiveSessionServer::changes(std::move(account), std::move(since));
    }
};

struct Vault {
    test::TestStore store;
    std::shared_ptr<FlakyServer> server = std::make_shared<FlakyServer>();
    std::unique_ptr<VaultSession> session;

    explicit Vault(const QString& email)
    {
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
        VaultSession::Hooks hooks;
        hooks.server = server;
        session = std::make_unique<VaultSession>(hooks);
        session->open(sessiontest::signUp(store, email));
        test::runTask(session->refresh());
        VaultL::setArabicForTesting(false);
    }
    ~Vault()
    {
        AppConfig::setArgumentsForTesting(std::nullopt);
        VaultL::setArabicForTesting(std::nullopt);
    }
    // The live (not trashed) entries of a kind.
    QList<VaultEntry> live(VaultRecord::Kind kind) const
    {
        QList<VaultEntry> out;
        for (const VaultEntry& e : session->snapshot().entries)
            if (!e.trashed && e.record.kind == kind)
                out.append(e);
        return out;
    }
    void save(const VaultRecord& record) const
    {
        test::runTask(test::runTask(session->space()).save(record));
        test::runTask(session->refresh());
    }
};

// The offscreen screen is short: a picture shows the whole column, past the sheet's usual cap.
inline void wholeColumn(Sheet* sheet)
{
    sheet->fit();
    test::settle(50);
    if (auto* area = sheet->findChild<QScrollArea*>()) {
        QLayout* layout = sheet->column()->layout();
        const int content = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(sheet->column()->width())
                                                                  : sheet->column()->sizeHint().height();
        const int extra = content - area->viewport()->height();
        if (extra > 0)
            sheet->resize(sheet->width(), sheet->height() + extra);
    }
}

} // namespace importtest
