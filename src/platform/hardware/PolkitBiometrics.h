#pragma once
// The desktop's own check of the person, through polkit on the system bus: an action of ours,
// "com.quenor.vault.unlock" (its policy file asks the user's own authentication every time), which
// the desktop's authentication agent answers with a fingerprint where fprintd has one enrolled,
// else with the login password. Polkit answers only whether the check passed, so the key it guards
// is held apart: in the TPM when one answers, else in the kernel's keyring, which a restart clears.
//
// "The fingerprints changed" is told by fprintd where it answers on the system bus: a digest of
// the user's enrolled fingers is kept with the key, and a later check that finds another set
// refuses the key. Where fprintd does not answer there is nothing to compare, and the key stays.
//
// Without polkit on the bus nothing is available. Everything runs on the main thread; waits are
// D-Bus replies, awaited.
#include "platform/hardware/Biometrics.h"
#include "platform/hardware/KeyringKeys.h"

#include <QDBusConnection>
#include <memory>

class QDBusServiceWatcher;

class PolkitBiometrics : public Biometrics {
public:
    static inline const QString action = QStringLiteral("com.quenor.vault.unlock");
    static inline const QString authority = QStringLiteral("org.freedesktop.PolicyKit1");
    static inline const QString fprint = QStringLiteral("net.reactivated.Fprint");

    // `chip` holds the key where it can (the TPM); `keyring` otherwise. Starts asking the bus
    // whether polkit is there; isAvailable() is false until it has answered.
    PolkitBiometrics(std::shared_ptr<HardwareKeys> chip, std::shared_ptr<KeyringKeys> keyring,
        QDBusConnection bus = QDBusConnection::systemBus());
    ~PolkitBiometrics() override;

    bool isAvailable() const override;
    QCoro::Task<void> answered() override;
    QCoro::Task<HardwareKeys::Made> makeKey() override;
    // The agent's prompt shows the policy's own message; `reason` and `cancelTitle` are ours only
    // where we draw the prompt, which polkit does not let us do.
    QCoro::Task<BiometricPass> prompt(QString reason, QString cancelTitle) override;
    std::unique_ptr<HardwareKey> rebuild(const QByteArray& data, const BiometricPass& pass) override;
    void forget(const QByteArray& data) override;
    void cancel() override;

    // Asks the bus again whether polkit answers (running, or started on demand); isAvailable()
    // follows the answer.
    QCoro::Task<bool> probe();
    // A digest of the fingers fprintd lists for this user, empty when fprintd does not answer.
    QCoro::Task<QByteArray> enrolled();

private:
    std::shared_ptr<HardwareKeys> m_chip;
    std::shared_ptr<KeyringKeys> m_keyring;
    QDBusConnection m_bus;
    std::unique_ptr<QDBusServiceWatcher> m_watch;
    std::shared_ptr<bool> m_authority;
    std::shared_ptr<bool> m_probed = std::make_shared<bool>(false);
    QString m_asking; // the cancellation id of the check that is up, if any
    quint64 m_passes = 0;
};
