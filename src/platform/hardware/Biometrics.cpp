/*
 * Answers fingerprint checks without a sensor: one class throws for each request, the other plays
 * scripted answers over keys held in memory. In the second, makeKey ties a key to the current
 * enrolment number, prompt gives a numbered pass on a match, and rebuild needs both a pass already
 * given and an unchanged enrolment. holds checks neither, only whether the chip can still rebuild
 * the key.
 */
#include "platform/hardware/Biometrics.h"

#include "platform/TimerWait.h"

#include <QtEndian>

QCoro::Task<HardwareKeys::Made> NoBiometrics::makeKey()
{
    throw HardwareKeyError("fingerprint-bound keys are not available on this system");
    // Never reached, but it makes this function a coroutine, so the error surfaces when the task
    // is awaited.
    co_return HardwareKeys::Made {};
}

QCoro::Task<BiometricPass> NoBiometrics::prompt(QString, QString)
{
    throw BiometricError(BiometricError::Reason::unavailable, "fingerprint checks are not available on this system");
    co_return BiometricPass {};
}

std::unique_ptr<HardwareKey> NoBiometrics::rebuild(const QByteArray&, const BiometricPass&)
{
    throw HardwareKeyError("fingerprint-bound keys are not available on this system");
}

QCoro::Task<HardwareKeys::Made> MemoryBiometrics::makeKey()
{
    if (!m_available)
        throw HardwareKeyError("no enrolled fingerprints");
    HardwareKeys::Made made = m_chip.make();
    // The enrolment the key is bound to travels in front of the wrapped key.
    QByteArray stamp(4, '\0');
    // Enrolment 1 becomes the bytes 0, 0, 0, 1, which rebuild reads back in the same order.
    qToBigEndian(m_enrolment, stamp.data());
    made.data.prepend(stamp);
    co_return made;
}

void MemoryBiometrics::release()
{
    if (m_gate)
        m_gate->start(0);
}

QCoro::Task<BiometricPass> MemoryBiometrics::prompt(QString reason, QString cancelTitle)
{
    using Reason = BiometricError::Reason;
    ++m_prompts;
    m_lastReason = reason;
    m_lastCancelTitle = cancelTitle;
    if (!m_available)
        throw BiometricError(Reason::unavailable, "no enrolled fingerprints");
    if (m_hold) {
        if (!m_gate) {
            m_gate = std::make_unique<QTimer>();
            m_gate->setSingleShot(true);
        }
        ++m_waiting;
        co_await TimerWait(m_gate.get());
        --m_waiting;
    }
    // The answer is read after the wait, so one set while the prompt is held still counts.
    switch (m_answer) {
    case Answer::cancel:
        throw BiometricError(Reason::cancelled, "the person cancelled");
    case Answer::usePassword:
        throw BiometricError(Reason::usePassword, "the person chose the password");
    case Answer::refuse:
        throw BiometricError(Reason::refused, "the check was refused");
    case Answer::noAgent:
        throw BiometricError(Reason::noAgent, "no authentication agent");
    case Answer::match:
        break;
    }
    // Counting up first makes the first pass 1, which leaves 0 to mean no pass.
    co_return BiometricPass {++m_passes};
}

std::unique_ptr<HardwareKey> MemoryBiometrics::rebuild(const QByteArray& data, const BiometricPass& pass)
{
    // After two matches, serials 1 and 2 are accepted, while 0 and 3 are refused.
    if (pass.serial == 0 || pass.serial > m_passes)
        throw HardwareKeyError("no fingerprint check passed");
    // The size is tested first, so that reading the four-byte stamp stays within the data.
    if (data.size() < 4 || qFromBigEndian<quint32>(data.constData()) != m_enrolment)
        throw HardwareKeyError("the enrolled fingerprints changed");
    return m_chip.rebuild(data.mid(4));
}

bool MemoryBiometrics::holds(const QByteArray& data) const
{
    if (data.size() < 4)
        return false;
    try {
        return m_chip.rebuild(data.mid(4)) != nullptr;
    } catch (const HardwareKeyError&) {
        return false;
    }
}
