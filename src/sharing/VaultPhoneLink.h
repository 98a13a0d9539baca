#pragma once
// The phone link's wire protocol: the code shown as a QR image, this computer's side of one link
// (Offer), what the phone receives (Handoff), the refusals, the answer to a request line, and the
// phone's two steps. Every field, order and encoding here is fixed by what the phone app speaks.
// Pure functions apart from the clock and the random source; nothing touches the network.
//
// The phone-side functions (Code::parse, ask, open) have no caller in the application; they define
// what the phone app does, and the tests play the phone with them.
#include "platform/Clock.h"
#include "platform/crypto/SecretBytes.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

namespace VaultPhoneLink {

// Seconds an offer is good for.
inline constexpr qint64 lifetime = 120;
inline constexpr qsizetype tokenSize = 16;
inline constexpr qsizetype keySize = 32;
inline constexpr char codeVersion[] = "2";
// HKDF info and the sealed box's associated data (14 bytes, no terminator).
QByteArrayView label();

struct Code {
    QString email;
    QStringList hosts;
    quint16 port = 0;
    QByteArray macKey;
    QByteArray token;
    bool operator==(const Code&) const = default;

    // quenor-vault://link?v=2&email=…&hosts=…&port=…&mac=…&t=…
    QString text() const;
    // nullopt when the text is refused (wrong scheme or host, a missing or bad item).
    static std::optional<Code> parse(const QString& text);
};

// This computer's side of one link: a new X25519 key and token, and when it was made.
class Offer {
public:
    explicit Offer(Clock clock = {});
    Code code(const QString& email, const QStringList& hosts, quint16 port) const;
    // More than `lifetime` seconds since it was made.
    bool expired() const;
    const Crypto::SecretBytes& key() const { return m_key; }
    const QByteArray& publicKey() const { return m_publicKey; }
    const QByteArray& token() const { return m_token; }

private:
    Clock m_clock;
    Crypto::SecretBytes m_key;
    QByteArray m_publicKey;
    QByteArray m_token;
    qint64 m_made;
};

struct Handoff {
    QString email;
    QString secretKey; // the Secret Key's text form
    std::optional<QString> password; // left out of the JSON when absent
    bool operator==(const Handoff&) const = default;

    QByteArray toJson() const;
    static std::optional<Handoff> fromJson(QByteArrayView json);
    // Overwrites the texts this value holds and empties them.
    void wipe();
};

enum class Problem { wrongToken, expired, damaged };
// The word a refusal is sent as: "token", "expired", "damaged".
QString word(Problem problem);

class Refused : public std::exception {
public:
    explicit Refused(Problem problem)
        : m_problem(problem)
    { }
    Problem problem() const { return m_problem; }
    const char* what() const noexcept override { return "phone link refused"; }

private:
    Problem m_problem;
};

// A key agreement that gave no secret (a low-order peer key). Callers answer it as damaged.
class AgreementFailed : public std::exception {
public:
    const char* what() const noexcept override { return "phone link key agreement failed"; }
};

// This computer: the success line for a request line (without its line feed). Throws Refused, or
// AgreementFailed.
QByteArray answer(QByteArrayView request, const Offer& offer, const Handoff& handoff);
QByteArray refusal(Problem problem);

// The phone: the request line (with its line feed), and the handoff from an answer line. `open`
// throws Refused or AgreementFailed.
QByteArray ask(QByteArrayView token, QByteArrayView phonePublicKey);
Handoff open(QByteArrayView answerLine, const Code& code, QByteArrayView phonePrivateKey);

// One protocol line: compact JSON, keys sorted, then one line feed.
QByteArray line(const QMap<QString, QString>& members);
Crypto::SecretBytes sealingKey(QByteArrayView shared, QByteArrayView token);
// Equal bytes, compared in constant time for equal lengths.
bool same(QByteArrayView a, QByteArrayView b);
QByteArray random(qsizetype count);
// Base64url that also takes "+" and "/", padding left off.
std::optional<QByteArray> fromBase64URL(QStringView text);

} // namespace VaultPhoneLink
