#pragma once
// The engine's pause conditions while it works for an open vault: once the vault locks, the run
// stops before its next item (the one being uploaded finishes and is kept), then the live reasons
// (battery, metered network). The engine asks from the thread pool, so the lock is an atomic the
// main thread sets.
#include "trash/services/TrashCloud.h"

#include <atomic>
#include <memory>

class VaultLockGate : public TrashConditions {
public:
    explicit VaultLockGate(std::shared_ptr<TrashConditions> inner)
        : m_inner(std::move(inner))
    { }

    void close() { m_locked = true; }
    bool isClosed() const { return m_locked; }

    std::optional<QString> pauseReason() const override;
    static QString lockedReason();

private:
    std::shared_ptr<TrashConditions> m_inner;
    std::atomic<bool> m_locked = false;
};
