/*
 * Hands an account from this computer to a phone: a code offers a public key and a token, and the
 * reply is a sealed box. An Offer makes the key pair and token, its Code becomes the scanned text,
 * and answer turns a request line into the sealed Handoff. The phone's half runs Code::parse, ask
 * and open in that order. Both ends reach the same sealing key because each combines its own
 * private key with the other's public key and mixes in the offer's token.
 */
#include "sharing/VaultPhoneLink.h"

#include "platform/Codec.h"
#include "platform/crypto/Aead.h"
#include "platform/crypto/Kdf.h"
#include "platform/crypto/Keys.h"
#include "platform/crypto/Random.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace VaultPhoneLink {

namespace {

constexpr char scheme[] = "quenor-vault://";

// What a query value may keep as it is: the unreserved characters plus at sign, comma and plus.
QByteArray encodeValue(const QString& value)
{
    // A plus can stay because parse decodes with fromPercentEncoding, which doesn't read it as a
    // space. An ampersand inside a value becomes %26 and so can't end the item early.
    return QUrl::toPercentEncoding(value, "@,+");
}

// The members of a JSON object whose values are all texts; nullopt for anything else.
std::optional<QJsonObject> textObject(QByteArrayView bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject object = document.object();
    // One number, null or nested value refuses the whole message, so member can call toString
    // without mistaking another type for an empty text. An empty object passes.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
    }
    return object;
}

std::optional<QByteArray> member(const QJsonObject& object, const char* key)
{
    const auto it = object.constFind(QLatin1String(key));
    if (it == object.constEnd())
        return std::nullopt;
    return fromBase64URL(it.value().toString());
}

// The private key is the caller's own and the public key the other end's, so answer and open pass
// opposite halves and still arrive at one secret.
Crypto::SecretBytes agree(QByteArrayView privateKey, QByteArrayView publicKey, QByteArrayView token)
{
    const std::optional<Crypto::SecretBytes> shared = Crypto::X25519::agree(privateKey, publicKey);
    if (!shared)
        throw AgreementFailed();
    return sealingKey(*shared, token);
}

void wipeText(QString& text)
{
    // Writing through a non-const iterator detaches a shared copy first; the copies other values
    // still hold are theirs to wipe.
    std::fill(text.begin(), text.end(), QChar(u'\0'));
    text.clear();
}

} // namespace

QByteArrayView label()
{
    // 3 + 1 + 5 + 1 + 4 = 14 characters. Sealing and opening both depend on these exact bytes, so
    // a change on one end alone makes open refuse the box.
    return QByteArrayView("QV1 phone link", 14);
}

QString Code::text() const
{
    QByteArray out = scheme;
    out += "link?v=";
    out += codeVersion;
    out += "&email=" + encodeValue(email);
    out += "&hosts=" + encodeValue(hosts.join(u','));
    out += "&port=" + QByteArray::number(port);
    out += "&mac=" + Codec::base64url(macKey).toLatin1();
    out += "&t=" + Codec::base64url(token).toLatin1();
    return QString::fromLatin1(out);
}

std::optional<Code> Code::parse(const QString& text)
{
    // QUrl folds the scheme and host to lower case, so both are compared on the text itself.
    if (!QUrl(text, QUrl::StrictMode).isValid() || !text.startsWith(QLatin1String(scheme)))
        return std::nullopt;
    QStringView rest = QStringView(text).mid(qsizetype(sizeof(scheme) - 1));
    const qsizetype fragment = rest.indexOf(u'#');
    if (fragment >= 0)
        rest = rest.left(fragment);
    // Both link?v=2 and link/?v=2 give an end of 4 and pass as link, while link:80 is refused. A
    // path after the host is ignored.
    const qsizetype authorityEnd = [&] {
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest[i] == u'/' || rest[i] == u'?')
                return i;
        }
        return rest.size();
    }();
    if (rest.left(authorityEnd) != u"link")
        return std::nullopt;
    const qsizetype question = rest.indexOf(u'?');
    const QStringView query = question < 0 ? QStringView() : rest.mid(question + 1);

    QMap<QString, QString> items;
    // Splitting comes before decoding, so an encoded & or = stays inside its value. The first of
    // two items with one name wins, and an item without an equals sign is skipped.
    for (QStringView item : query.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString name = QUrl::fromPercentEncoding(item.left(equals).toUtf8());
        if (!items.contains(name))
            items.insert(name, QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8()));
    }
    const auto value = [&](const char* name) { return items.value(QLatin1String(name)); };
    if (!items.contains(QStringLiteral("v")) || value("v") != QLatin1String(codeVersion))
        return std::nullopt;
    Code code;
    code.email = value("email");
    if (code.email.isEmpty())
        return std::nullopt;
    code.hosts = value("hosts").split(u',', Qt::SkipEmptyParts);
    if (code.hosts.isEmpty())
        return std::nullopt;
    const QString port = value("port");
    // toUInt alone is looser, for instance about surrounding white space, so the digits are
    // checked first. 0080 gives 80; 0, 65536 and an overflowing number are refused.
    bool ok = !port.isEmpty() && std::all_of(port.begin(), port.end(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    const uint number = ok ? port.toUInt(&ok) : 0;
    if (!ok || number == 0 || number > 65535)
        return std::nullopt;
    code.port = quint16(number);
    const auto mac = items.contains(QStringLiteral("mac")) ? fromBase64URL(value("mac")) : std::nullopt;
    const auto token = items.contains(QStringLiteral("t")) ? fromBase64URL(value("t")) : std::nullopt;
    if (!mac || mac->size() != keySize || !token || token->size() != tokenSize)
        return std::nullopt;
    code.macKey = *mac;
    code.token = *token;
    return code;
}

Offer::Offer(Clock clock)
    : m_clock(std::move(clock))
{
    Crypto::KeyPair pair = Crypto::X25519::generate();
    m_key = std::move(pair.privateKey);
    m_publicKey = pair.publicKey;
    m_token = random(tokenSize);
    m_made = m_clock.msSince1970();
}

Code Offer::code(const QString& email, const QStringList& hosts, quint16 port) const
{
    return Code {email, hosts, port, m_publicKey, m_token};
}

bool Offer::expired() const
{
    // lifetime is in seconds and the clock in milliseconds: 120000 ms after the start the offer
    // still holds, at 120001 it has expired.
    return m_clock.msSince1970() - m_made > lifetime * 1000;
}

QByteArray Handoff::toJson() const
{
    QJsonObject object {{QStringLiteral("email"), email}, {QStringLiteral("secretKey"), secretKey}};
    if (password)
        object.insert(QStringLiteral("password"), *password);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Handoff> Handoff::fromJson(QByteArrayView json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue email = object.value(QStringLiteral("email"));
    const QJsonValue secretKey = object.value(QStringLiteral("secretKey"));
    if (!email.isString() || !secretKey.isString())
        return std::nullopt;
    Handoff handoff {email.toString(), secretKey.toString(), std::nullopt};
    if (object.contains(QStringLiteral("password"))) {
        const QJsonValue password = object.value(QStringLiteral("password"));
        // A password that is present but not a text, null included, refuses the whole handoff
        // instead of counting as absent.
        if (!password.isString())
            return std::nullopt;
        handoff.password = password.toString();
    }
    return handoff;
}

void Handoff::wipe()
{
    wipeText(email);
    wipeText(secretKey);
    if (password)
        wipeText(*password);
    password.reset();
}

QString word(Problem problem)
{
    switch (problem) {
    case Problem::wrongToken:
        return QStringLiteral("token");
    case Problem::expired:
        return QStringLiteral("expired");
    case Problem::damaged:
        break;
    }
    return QStringLiteral("damaged");
}

QByteArray answer(QByteArrayView request, const Offer& offer, const Handoff& handoff)
{
    // Age is checked before the request is read, so a late phone hears expired even if its line is
    // damaged.
    if (offer.expired())
        throw Refused(Problem::expired);
    const std::optional<QJsonObject> object = textObject(request);
    if (!object)
        throw Refused(Problem::damaged);
    const std::optional<QByteArray> token = member(*object, "t");
    const std::optional<QByteArray> phone = member(*object, "phone");
    if (!token || !phone || phone->size() != keySize)
        throw Refused(Problem::damaged);
    if (!same(*token, offer.token()))
        throw Refused(Problem::wrongToken);
    const Crypto::SecretBytes key = agree(offer.key(), *phone, offer.token());
    QByteArray plain = handoff.toJson();
    // A fresh nonce each time matters because a phone that repeats its request gets the same key
    // again, and a nonce must not repeat under one key. It travels in the clear at the front of
    // the box, where open cuts it off.
    const QByteArray nonce = Crypto::randomBytes(Crypto::aeadNonceSize);
    const QByteArray sealed = Crypto::aeadSeal(Crypto::AeadAlgorithm::chacha20Poly1305, key, nonce, label(), plain);
    Crypto::wipe(plain);
    return line({{QStringLiteral("box"), Codec::base64url(nonce + sealed)}});
}

QByteArray refusal(Problem problem)
{
    return line({{QStringLiteral("problem"), word(problem)}});
}

QByteArray ask(QByteArrayView token, QByteArrayView phonePublicKey)
{
    return line({{QStringLiteral("t"), Codec::base64url(token.toByteArray())},
        {QStringLiteral("phone"), Codec::base64url(phonePublicKey.toByteArray())}});
}

Handoff open(QByteArrayView answerLine, const Code& code, QByteArrayView phonePrivateKey)
{
    const std::optional<QJsonObject> object = textObject(answerLine);
    if (!object)
        throw Refused(Problem::damaged);
    // Without a problem member this is an empty text that matches neither word. An unknown word,
    // or damaged, falls through to the box check and ends as damaged when there is no box.
    const QString problem = object->value(QStringLiteral("problem")).toString();
    if (problem == word(Problem::expired))
        throw Refused(Problem::expired);
    if (problem == word(Problem::wrongToken))
        throw Refused(Problem::wrongToken);
    const std::optional<QByteArray> box = member(*object, "box");
    if (!box || code.macKey.size() != keySize)
        throw Refused(Problem::damaged);
    const Crypto::SecretBytes key = agree(phonePrivateKey, code.macKey, code.token);
    // A shorter box couldn't hold a nonce and a tag, and the cuts below would give aeadOpen too
    // few bytes.
    if (box->size() < Crypto::aeadNonceSize + Crypto::aeadTagSize)
        throw Refused(Problem::damaged);
    std::optional<QByteArray> plain = Crypto::aeadOpen(Crypto::AeadAlgorithm::chacha20Poly1305, key,
        box->left(Crypto::aeadNonceSize), label(), box->mid(Crypto::aeadNonceSize));
    if (!plain)
        throw Refused(Problem::damaged);
    std::optional<Handoff> handoff = Handoff::fromJson(*plain);
    // The plain bytes are wiped before the checks, so the refusing path passes through here too.
    Crypto::wipe(*plain);
    // Opening the box isn't enough: the handoff must name the account the code was made for,
    // letter case aside.
    if (!handoff || handoff->email.toLower() != code.email.toLower())
        throw Refused(Problem::damaged);
    return *handoff;
}

QByteArray line(const QMap<QString, QString>& members)
{
    // QJsonObject keeps its keys sorted, and the compact form has no white space.
    QJsonObject object;
    for (auto it = members.begin(); it != members.end(); ++it)
        object.insert(it.key(), it.value());
    // JSON escapes line feeds inside texts, so the one added here is the only one and can mark the
    // end of the line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

Crypto::SecretBytes sealingKey(QByteArrayView shared, QByteArrayView token)
{
    return Crypto::hkdfSha256(shared, token, label(), 32);
}

bool same(QByteArrayView a, QByteArrayView b)
{
    return Crypto::equalConstantTime(a, b);
}

QByteArray random(qsizetype count)
{
    return Crypto::randomBytes(count);
}

std::optional<QByteArray> fromBase64URL(QStringView text)
{
    return Codec::fromBase64urlEitherAlphabet(text);
}

} // namespace VaultPhoneLink
