/*
 * Holds the objects the bridges share as function-local statics, made at first use, and adds
 * activity lines to the current log. openLog only builds a log; it becomes the current one through
 * takeOver or setLog. The pointer to the current log is read and replaced under logLock, while the
 * checker and the always-allow store have no lock here.
 */
#include "bridge/log/BridgeAccess.h"

#include "app/launch/AppConfig.h"
#include "text/VaultTime.h"
#include "design/windows/OffScreen.h"
#include "platform/crypto/Random.h"

#include <QDir>
#include <QFile>
#include "platform/SharedSettings.h"
#include <mutex>

namespace BridgeAccess {

namespace {

std::mutex& logLock()
{
    static std::mutex lock;
    return lock;
}

// The pointer is never null: it starts as a log without a key, setLog puts such a log in place of
// a null one, and takeOver ignores null. That is why record can use it unchecked.
std::shared_ptr<VaultActivityLog>& currentLog()
{
    static std::shared_ptr<VaultActivityLog> log = std::make_shared<VaultActivityLog>(QString(), std::nullopt);
    return log;
}

std::shared_ptr<CallerChecking>& currentChecker()
{
    static std::shared_ptr<CallerChecking> checker;
    return checker;
}

} // namespace

bool offline()
{
    return AppConfig::isDemo() || OffScreen::on();
}

VaultAlwaysAllow& always()
{
    // Offline runs use the program's own settings store, which is a separate file under --demo.
    static VaultAlwaysAllow store(AppConfig::defaults());
    return store;
}

const CallerChecking& checker()
{
    // A reference to the static pointer, so the assignment below keeps the new checker for later
    // calls. After setChecker with null, the next call builds the desktop check again.
    std::shared_ptr<CallerChecking>& current = currentChecker();
    if (!current) {
        const AppOptions options = AppConfig::options();
        current = std::make_shared<DesktopCallerCheck>(
            XdgAppHandlers::Dirs::fromEnvironment(), options.allowTestApps && AppConfig::isLocalStore());
    }
    return *current;
}

void setChecker(std::shared_ptr<CallerChecking> checker)
{
    currentChecker() = std::move(checker);
}

VaultActivityLog& log()
{
    const std::lock_guard hold(logLock());
    return *currentLog();
}

void setLog(std::shared_ptr<VaultActivityLog> log)
{
    const std::lock_guard hold(logLock());
    currentLog() = log ? std::move(log) : std::make_shared<VaultActivityLog>(QString(), std::nullopt);
}

void takeOver(std::shared_ptr<VaultActivityLog> log)
{
    if (!log)
        return;
    const std::lock_guard hold(logLock());
    std::shared_ptr<VaultActivityLog>& current = currentLog();
    // The first test keeps a log from being added to itself. The old lines are copied while
    // logLock is held, so record cannot slip one in between the copy and the swap.
    if (current != log && !current->keepsFile())
        log->addNewer(current->all());
    current = std::move(log);
}

QCoro::Task<std::shared_ptr<VaultActivityLog>> openLog(SecretStore& store, QString folder)
{
    const QString file = QDir(folder).filePath(QStringLiteral("activity.locked"));
    // The path is passed along, but without a key the log neither reads, writes nor removes that
    // file.
    auto memory = [&] { return std::make_shared<VaultActivityLog>(file, std::nullopt); };
    if (offline())
        co_return memory();
    std::optional<QByteArray> stored;
    try {
        stored = co_await store.find(logService, logAccount);
    } catch (const SecretStoreError&) {
        co_return memory();
    }
    if (stored && stored->size() == 32) {
        Crypto::SecretBytes key(*stored);
        stored->fill('\0');
        co_return std::make_shared<VaultActivityLog>(file, std::move(key));
    }
    Crypto::SecretBytes key = Crypto::randomSecret(32);
    try {
        // The key has to be in the store before any line is sealed with it, or the next run could
        // not open the file. A failure returns before the old file is moved.
        co_await store.store(logService, logAccount, key.toByteArray(), QStringLiteral("Quenor Rariv activity log"));
    } catch (const SecretStoreError&) {
        co_return memory();
    }
    // A file sealed under a key that is gone can never be read again, but it is the person's: it
    // is set aside, not overwritten.
    if (QFile::exists(file)) {
        const QString aside = file + QStringLiteral(".unreadable");
        // QFile::rename does not replace an existing file, so one set aside earlier is removed
        // first and just the latest is kept.
        QFile::remove(aside);
        QFile::rename(file, aside);
    }
    co_return std::make_shared<VaultActivityLog>(file, std::move(key));
}

void record(const QString& tool, const QStringList& args, const QString& app, const QString& how)
{
    const VaultActivity::Described described = VaultActivity::describe(tool, args);
    // Added under the lock that hands the log over, so no line lands in a log already replaced.
    const std::lock_guard hold(logLock());
    currentLog()->add({VaultTime::now(), app, described.what, described.title, how});
}

} // namespace BridgeAccess
