/*
 * Gives a sheet test a signed-up account and undoes its process-wide settings afterwards. Building
 * a Vault points the app at its own store, opens the session and loads it once. Each save goes
 * through the session's space and ends with a refresh, so the snapshot that the look-ups read
 * already holds the new entry. The arguments, the browser hook and the language override belong to
 * the whole process, so only one Vault should exist at a time.
 */
#pragma once
// A vault for the health sheets' tests: a session over the real test store whose health check runs
// at once on the main thread, a main view stand-in that keeps the Undo it is offered, and a
// browser that records what it was asked to open.
#include "app/main/MainViewHost.h"
#include "app/session/SessionFixture.h"
#include "core/Logins.h"
#include "text/VaultL.h"
#include "health/VaultHealth.h"
#include "healthviews/HealthSheets.h"

#include <QObject>

namespace healthtest {

class Host : public QObject, public MainViewHost {
public:
    QString message;
    Undo undo;
    void select(const QUuid&) override { }
    void selectKey(const QString&) override { }
    // Only the latest offer is kept. The test runs it later by calling undo, standing in for a
    // click.
    void offerUndo(const QString& text, Undo back) override
    {
        message = text;
        undo = std::move(back);
    }
    void choose(const Shelf&) override { }
    void startSearch(const QString&) override { }
    bool hasRows() const override { return false; }
    bool hasRow(const QUuid&) const override { return false; }
};

struct Vault {
    // Declared before the session, so it is destroyed after it and the session does not outlive
    // its server.
    test::TestStore store;
    std::unique_ptr<VaultSession> session;
    QList<QUrl> opened;

    explicit Vault(const QString& email)
    {
        // Set before the server and session are made, so an address they take from the arguments
        // is already the test store's.
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
        VaultSession::Hooks hooks;
        hooks.server = std::make_shared<LiveSessionServer>();
        hooks.health = [](const QList<VaultEntry>& entries, const QSet<QString>& leaked, double now) {
            return VaultHealth::check(entries, leaked, {}, now);
        };
        session = std::make_unique<VaultSession>(hooks);
        session->open(sessiontest::signUp(store, email));
        test::runTask(session->refresh());
        VaultL::setArabicForTesting(false);
        // The hook holds this object's address, so the destructor has to clear it before the list
        // of opened addresses goes away.
        HealthSheets::browser() = [this](const QUrl& address) { opened.append(address); };
    }
    ~Vault()
    {
        HealthSheets::browser() = {};
        AppConfig::setArgumentsForTesting(std::nullopt);
        VaultL::setArabicForTesting(std::nullopt);
    }
    VaultEntry save(const VaultRecord& record)
    {
        const VaultSpace space = test::runTask(session->space());
        const VaultEntry saved = test::runTask(space.save(record));
        test::runTask(session->refresh());
        return saved;
    }
    VaultEntry login(const QString& website, const QString& title, const QString& user, const QString& password)
    {
        return save(test::loginRecord(website, title, user, password));
    }
    // Finds trashed entries too, unlike live(), so a test can follow an entry into the Trash and
    // back. The result is a copy and doesn't change with later refreshes.
    std::optional<VaultEntry> find(const QUuid& id) const
    {
        for (const VaultEntry& e : session->snapshot().entries)
            if (e.id == id)
                return e;
        return std::nullopt;
    }
    QList<VaultEntry> live() const
    {
        QList<VaultEntry> out;
        for (const VaultEntry& e : session->snapshot().entries)
            if (!e.trashed)
                out.append(e);
        return out;
    }
};

} // namespace healthtest
