#pragma once
// The real Trash backup store with hooks that fail or meddle on cue.
#include "trash/services/TrashCloud.h"

#include <QList>
#include <exception>
#include <functional>
#include <memory>

namespace test {

class HookedCloud : public TrashCloud {
public:
    explicit HookedCloud(std::shared_ptr<TrashCloud> real)
        : m_real(std::move(real))
    { }

    std::function<void()> beforeSend;
    std::function<void()> afterSend; // may throw: the store kept the item but the answer got lost
    // Awaited once the store kept the item, before its answer reaches the engine: a wait that never
    // ends stands for the program being killed there.
    std::function<QCoro::Task<void>()> answering;
    QList<std::exception_ptr> roomFailures; // thrown by the next room() calls, in order
    int sends = 0;

    QCoro::Task<TrashRoom> room() override
    {
        if (!roomFailures.isEmpty())
            std::rethrow_exception(roomFailures.takeFirst());
        co_return co_await m_real->room();
    }
    QCoro::Task<void> send(QString lockedFile, QUuid id, VaultCrypto::SymmetricKey itemKey, VaultRecord record,
        QString lockedSHA256) override
    {
        if (beforeSend)
            beforeSend();
        co_await m_real->send(lockedFile, id, itemKey, record, lockedSHA256);
        if (answering) {
            QCoro::Task<void> wait = answering();
            co_await wait;
        }
        ++sends;
        if (afterSend)
            afterSend();
    }
    QCoro::Task<QList<VaultEntry>> list() override { return m_real->list(); }
    QCoro::Task<QString> fetch(VaultEntry entry) override { return m_real->fetch(std::move(entry)); }
    QCoro::Task<void> deleteEntry(VaultEntry entry) override { return m_real->deleteEntry(std::move(entry)); }

private:
    std::shared_ptr<TrashCloud> m_real;
};

} // namespace test
