#pragma once
// Small steps over the real test store for its own tests: named operations with an expected
// status, signing up through the mailed code, and saving plain items. The sealed texts are
// stand-ins: the store never opens them. One StoreCalls plays one client: it keeps the cookie each
// "register" answer sets and shows it to "verify" for the same address, as the application's
// client does.
#include "support/TestStore.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QUuid>
#include <gtest/gtest.h>

namespace test {

struct Account {
    QString email;
    QString id;
    QByteArray token;
    QString proof;
};

inline QString proofOf(char seed)
{
    return QString::fromLatin1(QByteArray(32, seed).toBase64());
}

inline QString newItemId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class StoreCalls {
public:
    explicit StoreCalls(TestStore& store)
        : m_store(store)
    { }

    // Sends one operation and checks its status; a failure names the operation and the answer.
    QJsonObject call(const QString& op, const QJsonObject& body, const QByteArray& token = {}, int status = 200) const
    {
        const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
        const HttpAnswer answer = m_store.post(QStringLiteral("/api/vault/") + op,
            QJsonDocument(body).toJson(QJsonDocument::Compact), token,
            op == QLatin1String("verify") ? m_signUps.value(email) : QByteArray());
        EXPECT_EQ(answer.status, status) << op.toStdString() << ": " << answer.body.constData();
        if (op == QLatin1String("register") && !answer.setCookie.isEmpty())
            m_signUps.insert(email, answer.setCookie.left(answer.setCookie.indexOf(';')));
        return answer.json();
    }

    QJsonObject registerBody(const QString& email, char proofSeed = 'p') const
    {
        const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        return {{"email", email}, {"salt", QString::fromLatin1(QByteArray(16, 's').toBase64())}, {"rounds", 1000},
            {"proof", proofOf(proofSeed)},
            {"keys", QJsonObject {{"account", "sealed account key"}, {"private", "sealed private keys"}}},
            {"publicKeys", QJsonObject {{"agree", key}, {"sign", key}}}};
    }

    QString mailedCode(const QString& email) const
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("email"), email);
        return m_store.get(QStringLiteral("/test/mail?") + query.toString(QUrl::FullyEncoded))
            .json()
            .value(QStringLiteral("code"))
            .toString();
    }

    void advanceClock(double seconds) const
    {
        const QByteArray body = "{\"advance\":" + QByteArray::number(seconds) + "}";
        EXPECT_EQ(
            m_store.send("POST", m_store.url().resolved(QUrl(QStringLiteral("/test/clock"))), body, "application/json")
                .status,
            200);
    }

    Account signUp(const QString& email, char proofSeed = 'p') const
    {
        call(QStringLiteral("register"), registerBody(email, proofSeed));
        const QJsonObject answer = call(QStringLiteral("verify"), {{"email", email}, {"code", mailedCode(email)}});
        Account account {email, answer[QStringLiteral("account")].toObject()[QStringLiteral("id")].toString(),
            answer[QStringLiteral("token")].toString().toLatin1(), proofOf(proofSeed)};
        call(QStringLiteral("space"), {{"space", "vault"}, {"key", "sealed space key"}}, account.token);
        return account;
    }

    QJsonObject put(const Account& a, const QString& id, int version = 0, bool travel = false,
        const QString& space = QStringLiteral("vault"), int status = 200) const
    {
        return call(QStringLiteral("put"),
            {{"id", id}, {"space", space}, {"data", "sealed record " + id}, {"key", "sealed item key"},
                {"travel", travel}, {"type", "record"}, {"version", version}},
            a.token, status)[QStringLiteral("item")]
            .toObject();
    }

    // The ids of an "items" answer, in its order.
    QStringList ids(const Account& a, const QJsonObject& body = {}) const
    {
        QStringList out;
        for (const auto& item : call(QStringLiteral("items"), body, a.token)[QStringLiteral("items")].toArray())
            out << item.toObject()[QStringLiteral("id")].toString();
        return out;
    }

private:
    TestStore& m_store;
    mutable QHash<QString, QByteArray> m_signUps; // address → "name=value" of its sign-up cookie
};

} // namespace test
