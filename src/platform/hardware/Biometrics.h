#pragma once
// Fingerprint unlock: a key that is used only after the desktop's own check of the person (a
// fingerprint where one is set up, else the login password), and that stops working for good when
// the enrolled fingerprints change.
//
// Linux binds no key to a fingerprint inside a chip, so the check is the desktop's authentication
// through polkit, trusted as it is (PolkitBiometrics), and the key is held where it never rests in
// the clear: the TPM where there is one, else the kernel's keyring. The in-memory one, with
// scripted answers, serves tests.
#include "platform/hardware/HardwareKeys.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <stdexcept>

// The prompt ended without a match: the person cancelled, chose the password instead, or the
// sensor gave up. Its text is the system's, for a log; callers word what they show.
class BiometricError : public std::runtime_error {
public:
    enum class Reason { cancelled, usePassword, failed, unavailable };
    BiometricError(Reason reason, const std::string& what)
        : std::runtime_error(what)
        , m_reason(reason)
    { }
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// Proof of one passed fingerprint check, good for rebuilding keys of the same service.
struct BiometricPass {
    quint64 serial = 0;
    // What the check found enrolled right after it passed, to compare with the key's; empty when
    // the enrolled fingers cannot be read.
    QByteArray enrolled;
};

class Biometrics {
public:
    virtual ~Biometrics() = default;

    // Whether a sensor with enrolled fingerprints and a key store can be used now.
    virtual bool isAvailable() const = 0;
    // Returns once isAvailable() gives a considered answer (a check that asks the system first).
    virtual QCoro::Task<void> answered() { co_return; }
    // A key bound to the fingerprints enrolled now. Making it asks for nothing. Throws
    // HardwareKeyError.
    virtual QCoro::Task<HardwareKeys::Made> makeKey() = 0;
    // Shows the prompt with the reason and the title of its cancel button, and returns once it
    // has one answer. Throws BiometricError when it did not pass.
    virtual QCoro::Task<BiometricPass> prompt(QString reason, QString cancelTitle) = 0;
    // The key behind the data, usable after the check that gave `pass`. Throws HardwareKeyError
    // when the fingerprints changed since the key was made, or the data is not this machine's.
    virtual std::unique_ptr<HardwareKey> rebuild(const QByteArray& data, const BiometricPass& pass) = 0;
    // Lets go of the key behind the data, once nothing is sealed to it any more.
    virtual void forget(const QByteArray& data) { Q_UNUSED(data); }
    // Ends a prompt that is up; it then answers BiometricError cancelled.
    virtual void cancel() { }
};

// No check at all (a system without the desktop's authentication): nothing is ever available.
class NoBiometrics : public Biometrics {
public:
    bool isAvailable() const override { return false; }
    QCoro::Task<HardwareKeys::Made> makeKey() override;
    QCoro::Task<BiometricPass> prompt(QString reason, QString cancelTitle) override;
    std::unique_ptr<HardwareKey> rebuild(const QByteArray& data, const BiometricPass& pass) override;
};

// A scripted sensor in memory.
class MemoryBiometrics : public Biometrics {
public:
    enum class Answer { match, cancel, usePassword };

    bool isAvailable() const override { return m_available; }
    QCoro::Task<HardwareKeys::Made> makeKey() override;
    QCoro::Task<BiometricPass> prompt(QString reason, QString cancelTitle) override;
    std::unique_ptr<HardwareKey> rebuild(const QByteArray& data, const BiometricPass& pass) override;

    void setAvailable(bool available) { m_available = available; }
    // The answer every following prompt gives.
    void setAnswer(Answer answer) { m_answer = answer; }
    // A finger added or removed: every key made before stops working.
    void changeFingerprints() { ++m_enrolment; }

    int prompts() const { return m_prompts; }
    const QString& lastReason() const { return m_lastReason; }
    const QString& lastCancelTitle() const { return m_lastCancelTitle; }

private:
    MemoryHardwareKeys m_chip;
    bool m_available = true;
    Answer m_answer = Answer::match;
    quint32 m_enrolment = 1;
    quint64 m_passes = 0;
    int m_prompts = 0;
    QString m_lastReason;
    QString m_lastCancelTitle;
};
