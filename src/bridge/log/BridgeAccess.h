#pragma once
// The access state every bridge shares, one per process: the always-allow store, the caller
// check, the activity log and `record`, with which every command writes its line. Main thread,
// except `record` and the log, which any thread may use.
#include "bridge/gate/VaultAlwaysAllow.h"
#include "bridge/log/VaultActivityLog.h"
#include "platform/peers/CallerChecking.h"
#include "platform/secrets/SecretStore.h"

#include <QCoroTask>
#include <memory>

namespace BridgeAccess {

inline const QString logService = QStringLiteral("com.quenor.vault.activity");
inline const QString logAccount = QStringLiteral("log");

// A demonstration run or one with the off-screen switch on: nothing of the person's is read or
// written (settings, secret store, log file).
bool offline();

VaultAlwaysAllow& always();

const CallerChecking& checker();
// Tests and the demonstration run set their own table; none restores the desktop's check.
void setChecker(std::shared_ptr<CallerChecking> checker);

// The log as loaded by loadLog(); before that, one that keeps its lines in memory.
VaultActivityLog& log();
// Replaces the process's log (tests hand in one over a file of theirs).
void setLog(std::shared_ptr<VaultActivityLog> log);
// The log opened at start-up takes the place of the one in memory, with every line the memory
// log was given meanwhile: none of the first seconds' lines is lost, none is written twice.
void takeOver(std::shared_ptr<VaultActivityLog> log);

// Makes the log over "activity.locked" in `folder` with its key from the secret store: the
// stored 32 bytes, or a new key stored there first. A stored key of another length is replaced,
// and the file sealed under it is moved aside (".unreadable" appended) rather than overwritten.
// When the store cannot be asked or keep the key, the log stays in memory and the file is left
// as it is. Offline runs get a memory log without asking anything. Never throws.
QCoro::Task<std::shared_ptr<VaultActivityLog>> openLog(SecretStore& store, QString folder);

// One line for a bridge tool, now. Never throws.
void record(const QString& tool, const QStringList& args, const QString& app, const QString& how);

} // namespace BridgeAccess
