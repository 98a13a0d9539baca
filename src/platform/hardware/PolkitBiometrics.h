#pragma once
// The desktop's own check of the person, through polkit on the system bus: an action of ours,
// "com.quenor.vault.unlock" (its policy file asks the user's own authentication every time), which
// the desktop's authentication agent answers with a fingerprint where fprintd has one enrolled,
// else with the login password.
//
// Polkit answers only whether the check passed, and nothing outside this process can tie that
// answer to a key: so the key it guards is made and kept in this process's memory alone (wrapped
// under a secret of this run, which no file, keyring or chip ever holds). Once the application ends
// the key is gone, and holds() says so.
//
// The check is offered only when polkit lists our action (its policy file is installed where polkit
// reads actions), and an answer is believed only from the connection that owns polkit's name when
// the check was sent: a reply from any other sender counts as a failed check.
//
// "The fingerprints changed" is told by fprintd where it answers on the system bus: a digest of
// the user's enrolled fingers is kept with the key, and a later check that finds another set
// refuses the key. Where fprintd does not answer there is nothing to compare, and the key stays.
//
// Everything runs on the main thread; waits are D-Bus replies, awaited.
#include "platform/hardware/Biometrics.h"

#include <QDBusConnection>
#include <memory>

class QDBusServiceWatcher;

class PolkitBiometrics : public Biometrics {
public:
    static inline const QString action = QStringLiteral("com.quenor.vault.unlock");
    static inline const QString authority = QStringLiteral("org.freedesktop.PolicyKit1");
    static inline const QString fprint = QStringLiteral("net.reactivated.Fprint");

    // What the last look at polkit found.
    enum class Found { unknown, noPolkit, notRegistered, registered };

    // Starts asking the bus whether polkit lists our action; isAvailable() is false until it has
    // answered.
    explicit PolkitBiometrics(QDBusConnection bus = QDBusConnection::systemBus());
    ~PolkitBiometrics() override;

    bool isAvailable() const override;
    QCoro::Task<void> answered() override;
    QCoro::Task<HardwareKeys::Made> makeKey() override;
    // The agent's prompt shows the policy's own message; `reason` and `cancelTitle` are ours only
    // where we draw the prompt, which polkit does not let us do.
    QCoro::Task<BiometricPass> prompt(QString reason, QString cancelTitle) override;
    std::unique_ptr<HardwareKey> rebuild(const QByteArray& data, const BiometricPass& pass) override;
    bool holds(const QByteArray& data) const override;
    void cancel() override;

    // Asks polkit again whether it lists our action; isAvailable() follows the answer.
    QCoro::Task<Found> probe();
    Found found() const { return *m_found; }
    // A digest of the fingers fprintd lists for this user, empty when fprintd does not answer.
    QCoro::Task<QByteArray> enrolled();

private:
    std::shared_ptr<MemoryHardwareKeys> m_keys = std::make_shared<MemoryHardwareKeys>();
    QDBusConnection m_bus;
    std::unique_ptr<QDBusServiceWatcher> m_watch;
    std::shared_ptr<Found> m_found = std::make_shared<Found>(Found::unknown);
    QString m_asking; // the cancellation id of the check that is up, if any
    QString m_askingOwner; // the connection that check was sent to
    quint64 m_passes = 0;
};
