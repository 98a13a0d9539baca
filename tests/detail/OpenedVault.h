#pragma once
// A vault signed up and opened on a fresh test store, with web pages caught instead of opened,
// and the entries it holds after a refresh.
#include "app/launch/AppConfig.h"
#include "app/session/SessionFixture.h"
#include "app/session/VaultSession.h"
#include "platform_gui/WebPages.h"
#include "support/RunTask.h"
#include "support/TestStore.h"

namespace detailtest {

struct OpenedVault {
    test::TestStore store;
    VaultSession session {VaultSession::Hooks {}};
    QList<QUrl> pages;
    explicit OpenedVault(const QString& email)
    {
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
        session.open(sessiontest::signUp(store, email));
        WebPages::setOpenerForTesting([this](const QUrl& page) { pages.append(page); });
    }
    ~OpenedVault()
    {
        WebPages::setOpenerForTesting(std::nullopt);
        AppConfig::setArgumentsForTesting(std::nullopt);
    }
    VaultEntry add(const VaultRecord& record)
    {
        const VaultSpace space = test::runTask(session.space());
        const VaultEntry saved = test::runTask(space.save(record));
        test::runTask(session.refresh());
        return current(saved.id);
    }
    VaultEntry current(const QUuid& id) const
    {
        for (const VaultEntry& e : session.snapshot().entries)
            if (e.id == id)
                return e;
        return {};
    }
    bool listed(const QUuid& id) const { return !current(id).id.isNull(); }
};

} // namespace detailtest
