#pragma once
// Fingerprint unlock: a key that is used only after the desktop's own check of the person (a
// fingerprint where one is set up, else the login password), and that stops working for good when
// the enrolled fingerprints change.
//
// Linux binds no key to a fingerprint inside a chip, and polkit's answer cannot be bound to a key
// either: any program of the user could unseal what a chip or the kernel's keyring holds without
// asking polkit. So the key lives only in this process's memory (PolkitBiometrics): once the
// application ends it is gone, and the person types the password once before fingerprint unlock
// works again. The in-memory one, with scripted answers, serves tests.
#include "platform/hardware/HardwareKeys.h"

#include <QCoroTask>
#include <QTimer>
#include <QString>
#include <memory>
#include <stdexcept>

// The prompt ended without a match. Its text is the system's, for a log; callers word what they
// show from the reason.
class BiometricError : public std::runtime_error {
public:
    enum class Reason {
        cancelled, // the person dismissed the check, or the program ended it
        usePassword, // the person chose the password instead
        refused, // the check was answered no
        noAgent, // nothing in the session can ask the person (no authentication agent)
        unavailable, // the check is not set up here: no polkit, or our action is not installed
        failed, // anything else
    };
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

    // Whether the check can be asked and a key kept now.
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
    // when the fingerprints changed since the key was made, or the data is not this run's.
    virtual std::unique_ptr<HardwareKey> rebuild(const QByteArray& data, const BiometricPass& pass) = 0;
    // Whether the key behind the data is still held: false once the process that made it ended.
    virtual bool holds(const QByteArray& data) const = 0;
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
    bool holds(const QByteArray&) const override { return false; }
};

// A scripted sensor in memory.
class MemoryBiometrics : public Biometrics {
public:
    enum class Answer { match, cancel, usePassword, refuse, noAgent };

    bool isAvailable() const override { return m_available; }
    QCoro::Task<HardwareKeys::Made> makeKey() override;
    QCoro::Task<BiometricPass> prompt(QString reason, QString cancelTitle) override;
    std::unique_ptr<HardwareKey> rebuild(const QByteArray& data, const BiometricPass& pass) override;
    bool holds(const QByteArray& data) const override;

    void setAvailable(bool available) { m_available = available; }
    // The answer every following prompt gives.
    void setAnswer(Answer answer) { m_answer = answer; }
    // A finger added or removed: every key made before stops working.
    void changeFingerprints() { ++m_enrolment; }
    // The application ended and started again: every key it held is gone.
    void restart() { m_chip.reset(); }
    // While held, each prompt waits until release(), as an agent's open prompt does.
    void setHold(bool hold) { m_hold = hold; }
    void release();
    bool waiting() const { return m_waiting > 0; }

    int prompts() const { return m_prompts; }
    const QString& lastReason() const { return m_lastReason; }
    const QString& lastCancelTitle() const { return m_lastCancelTitle; }

private:
    mutable MemoryHardwareKeys m_chip;
    bool m_available = true;
    Answer m_answer = Answer::match;
    quint32 m_enrolment = 1;
    quint64 m_passes = 0;
    int m_prompts = 0;
    bool m_hold = false;
    int m_waiting = 0;
    std::unique_ptr<QTimer> m_gate;
    QString m_lastReason;
    QString m_lastCancelTitle;
};
