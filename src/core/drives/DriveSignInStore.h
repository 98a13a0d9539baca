#pragma once
// Where drive sign-ins are kept, by their key. Reads are synchronous and never wait on the secret
// store: a store reads everything once (`ready`) and answers from memory after that. A save is
// written through and reports a write that failed, so nobody is told "Signed in" while nothing
// was kept; a removal takes effect at once and reaches the secret store in order behind earlier
// writes.
#include "core/drives/DriveSignIn.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class DriveSignInStore {
public:
    virtual ~DriveSignInStore() = default;

    // Ends once the stored sign-ins have been read (at once for a store in memory).
    virtual QCoro::Task<void> ready() = 0;
    // Every sign-in, in no particular order.
    virtual QList<DriveSignIn> loadAll() const = 0;
    // Stores under the sign-in's key, replacing one stored under it. Throws SecretStoreError when
    // the write failed; the sign-ins read stay as they were then.
    virtual QCoro::Task<void> save(DriveSignIn signIn) = 0;
    // Removing a key that is not stored does nothing.
    virtual void remove(const QString& key) = 0;

    // The provider's sign-ins, oldest first (a stable sort: equal times keep loadAll's order).
    QList<DriveSignIn> load(DriveProvider provider) const;
    // The provider's oldest sign-in.
    std::optional<DriveSignIn> first(DriveProvider provider) const;
    void remove(const DriveSignIn& signIn) { remove(signIn.key()); }
};

// Sign-ins that live as long as the store: the demo run and off-screen use. Main thread only,
// like every store here, so it needs no lock.
class MemoryDriveStore : public DriveSignInStore {
public:
    QCoro::Task<void> ready() override { co_return; }
    QList<DriveSignIn> loadAll() const override;
    QCoro::Task<void> save(DriveSignIn signIn) override;
    void remove(const QString& key) override;
    using DriveSignInStore::remove;

    // Tests make the next saves fail, as a refusing secret store would.
    void setFailWrites(bool fail) { m_failWrites = fail; }

private:
    QList<DriveSignIn> m_kept;
    bool m_failWrites = false;
};
