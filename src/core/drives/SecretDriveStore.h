#pragma once
// Drive sign-ins in the desktop's secret store: one item per sign-in under the service
// "com.quenor.vault.drives", the item's account being the sign-in's key and its bytes the
// sign-in's JSON form. The items are read once and kept in memory; every change is written through
// in the order it was made, one at a time, so a sign-out and its undo never overtake each other.
//
// An item whose account is a provider's raw value alone ("google") is read like any other. It is
// deleted once its own sign-in is saved again under the key, or removed; a save of another
// account of that provider leaves it alone (it is somebody's sign-in).
#include "core/drives/DriveSignInStore.h"

#include <memory>

class SecretStore;

class SecretDriveStore : public DriveSignInStore {
public:
    static inline const QString service = QStringLiteral("com.quenor.vault.drives");

    explicit SecretDriveStore(std::shared_ptr<SecretStore> secrets);
    ~SecretDriveStore() override;

    // Reads the items once. A store that cannot be read gives no sign-ins, and the next call reads
    // again; changes made meanwhile win over what it reads.
    QCoro::Task<void> ready() override;
    QList<DriveSignIn> loadAll() const override;
    QCoro::Task<void> save(DriveSignIn signIn) override;
    void remove(const QString& key) override;
    using DriveSignInStore::remove;

    // Ends when every change made so far has reached the secret store.
    QCoro::Task<void> settled();

private:
    struct State;
    std::shared_ptr<State> m;
};
