#pragma once
// Everything the session asks of the account server, behind one interface: the refresh's loads,
// the change check, the device records and the leak lookup. LiveSessionServer answers through the
// open VaultAccount; tests put a server of their own in its place to answer late or out of order.
//
// Every operation takes the account it works for by value, so a call keeps its account alive
// however the session changes meanwhile.
#include "app/session/SessionTypes.h"
#include "core/account/VaultAccount.h"

#include <QCoroTask>
#include <QSet>
#include <memory>

class SessionServer {
public:
    using Account = std::shared_ptr<VaultAccount>;

    virtual ~SessionServer() = default;

    // The account's own vault space; made on the server the first time.
    virtual QCoro::Task<VaultSpace> vaultSpace(Account account) = 0;
    virtual QCoro::Task<SessionTypes::Changes> changes(Account account, std::optional<QString> since) = 0;

    // The refresh's eight loads.
    virtual QCoro::Task<QList<VaultEntry>> everything(Account account) = 0;
    virtual QCoro::Task<SessionTypes::Shares> shares(Account account) = 0;
    virtual QCoro::Task<VaultUsage> usage(Account account) = 0;
    virtual QCoro::Task<QList<SessionTypes::ConnectedApp>> connectedApps(Account account) = 0;
    virtual QCoro::Task<SessionTypes::Requests> requests(Account account) = 0;
    virtual QCoro::Task<QList<SentLink>> sentLinks(Account account) = 0;
    virtual QCoro::Task<SessionTypes::Trusts> trusts(Account account) = 0;
    virtual QCoro::Task<bool> travelMode(Account account) = 0;

    // Device records among the vault space's items: those in use, most recently seen first.
    virtual QList<SessionTypes::DeviceEntry> devices(const QList<VaultEntry>& vaultItems) const = 0;
    virtual QCoro::Task<SessionTypes::CheckIn> checkIn(
        SessionTypes::Device thisDevice, QList<VaultEntry> all, VaultSpace space, double now)
        = 0;
    virtual QCoro::Task<void> removeDevice(VaultEntry entry, VaultSpace space, double now) = 0;
    virtual QCoro::Task<void> forgetRemoved(QString id, QList<VaultEntry> all, VaultSpace space) = 0;

    // The passwords among `passwords` that appear in known leaks; never fails.
    virtual QCoro::Task<QSet<QString>> leaks(QSet<QString> passwords) = 0;
};

// The real server. Shares, requests, sent links and trusts load through the account; devices are the
// vault space's device records. What other folders still have to build answers as an empty server
// would: connected apps give an empty list. Leaks are looked up by range; a prefix that did not
// answer leaves its passwords out (unknown, not reported as leaked).
class LiveSessionServer : public SessionServer {
public:
    QCoro::Task<VaultSpace> vaultSpace(Account account) override;
    QCoro::Task<SessionTypes::Changes> changes(Account account, std::optional<QString> since) override;

    QCoro::Task<QList<VaultEntry>> everything(Account account) override;
    QCoro::Task<SessionTypes::Shares> shares(Account account) override;
    QCoro::Task<VaultUsage> usage(Account account) override;
    QCoro::Task<QList<SessionTypes::ConnectedApp>> connectedApps(Account account) override;
    QCoro::Task<SessionTypes::Requests> requests(Account account) override;
    QCoro::Task<QList<SentLink>> sentLinks(Account account) override;
    QCoro::Task<SessionTypes::Trusts> trusts(Account account) override;
    QCoro::Task<bool> travelMode(Account account) override;

    QList<SessionTypes::DeviceEntry> devices(const QList<VaultEntry>& vaultItems) const override;
    QCoro::Task<SessionTypes::CheckIn> checkIn(
        SessionTypes::Device thisDevice, QList<VaultEntry> all, VaultSpace space, double now) override;
    QCoro::Task<void> removeDevice(VaultEntry entry, VaultSpace space, double now) override;
    QCoro::Task<void> forgetRemoved(QString id, QList<VaultEntry> all, VaultSpace space) override;

    QCoro::Task<QSet<QString>> leaks(QSet<QString> passwords) override;

    // The pure halves of the change check and Travel Mode, over the server's answers.
    static SessionTypes::Changes readChanges(const nlohmann::ordered_json& answer);
    static bool readTravelMode(const nlohmann::ordered_json& answer);
};
