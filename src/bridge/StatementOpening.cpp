// Opening a locked statement for an app the gate let through: the file was read and checked
// before the person was asked; here the marked secrets are tried off the main thread on a private
// hand-out folder, and the unlocked copy's path goes back, never a secret.
#include "bridge/commands/VaultStatements.h"
#include "bridge/log/BridgeAccess.h"
#include "bridge/server/LocalBridge.h"

#include "bridge/answers/BridgeReply.h"
#include "platform/BlockingPool.h"
#include <QCoroFuture>
#include <QDir>
#include <QtConcurrent>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

using BridgeReply::error;

struct Tried {
    std::optional<VaultStatements::Outcome> outcome;
    QString refused;
};

// Pure over its arguments: runs on the thread pool. The candidates' secrets are wiped when the
// last copy of the list goes, which is when this task and its caller are done with it.
Tried tryAll(const QByteArray& data, const std::shared_ptr<const QList<VaultStatements::Candidate>>& candidates,
    const QString& file)
{
    try {
        return {VaultStatements::unlock(data, *candidates, file), {}};
    } catch (const VaultStatements::Refused& refused) {
        return {std::nullopt, refused.description()};
    } catch (...) {
        return {std::nullopt, QStringLiteral("Couldn't make the unlocked copy.")};
    }
}

} // namespace

QCoro::Task<void> LocalBridge::openStatement(
    QByteArray data, QString path, QString hint, QString app, QString how, Reply reply)
{
    const QString fileName = VaultStatements::copyName(path);
    auto candidates = std::make_shared<const QList<VaultStatements::Candidate>>(VaultStatements::candidates(
        entries(), hint.isEmpty() ? std::nullopt : std::optional<QString>(hint), fileName, QString()));
    QString folder;
    try {
        folder = m_handout.newFolder();
    } catch (const VaultHandout::Problem& problem) {
        co_return reply(error(problem.text()));
    }
    const QString file = QDir(folder).filePath(fileName);
    const Tried tried = co_await QtConcurrent::run(&BlockingPool::shared(), tryAll, std::move(data), candidates, file);
    candidates.reset();

    if (!tried.outcome) {
        QDir(folder).removeRecursively();
        co_return reply(error(tried.refused));
    }
    if (tried.outcome->kind == VaultStatements::Outcome::Kind::noMatch) {
        QDir(folder).removeRecursively();
        BridgeAccess::log().add(
            {now(), app, QStringLiteral("Couldn't open a locked statement: ") + fileName, std::nullopt, how});
        co_return reply(error(VaultStatements::noMatch));
    }
    try {
        m_handout.seal(tried.outcome->file);
    } catch (const VaultHandout::Problem& problem) {
        QDir(folder).removeRecursively();
        co_return reply(error(problem.text()));
    }
    m_handout.removeLater(folder, this);
    BridgeAccess::log().add(
        {now(), app, QStringLiteral("Opened a locked statement: ") + fileName, tried.outcome->title, how});
    Json answer = {{"out", tried.outcome->file.toStdString()}};
    answer["title"] = tried.outcome->title.toStdString();
    answer["removedAfter"] = qint64(m_handout.lifetime());
    reply(answer);
}
