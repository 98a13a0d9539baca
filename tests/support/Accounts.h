#pragma once
// Signing accounts up against the real test store, for the tests that need one or two of them.
#include "core/VaultError.h"
#include "core/account/VaultAccount.h"
#include "support/RunTask.h"
#include "support/TestStore.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace test {

// Low rounds keep the tests quick; the store accepts them and sign-in's range check starts here.
inline constexpr qint64 testRounds = VaultAccount::minRounds;

struct Signup {
    QString email;
    QString password;
    SecretKey secretKey;
    std::shared_ptr<VaultAccount> account;
};

inline std::shared_ptr<VaultAPI> client(const TestStore& store)
{
    return std::make_shared<VaultAPI>(store.url(), QStringLiteral("vault"));
}

inline QString mailedCode(const TestStore& store, const QString& email)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("email"), email);
    return store.get(QStringLiteral("/test/mail?") + query.toString(QUrl::FullyEncoded))
        .json()
        .value(QStringLiteral("code"))
        .toString();
}

inline Signup signUp(const TestStore& store, const QString& typed, const QString& password)
{
    VaultAccount::Pending pending = runTask(VaultAccount::registerAccount(typed, password, client(store), testRounds));
    auto account = runTask(pending.finish(mailedCode(store, pending.email)));
    return {pending.email, password, pending.secretKey, account};
}

inline VaultRecord titledLogin(const QString& title)
{
    VaultRecord r(VaultRecord::Kind::login, title, std::nullopt, QString(), std::nullopt);
    r.fields = {{QStringLiteral("Website"), QStringLiteral("https://example.org"), false},
        {QStringLiteral("Password"), QStringLiteral("pw-") + title, true}};
    return r;
}

// The VaultError a task ends with; a failed expectation when it ends otherwise.
template <class Task> VaultError errorOf(Task task)
{
    try {
        runTask(std::move(task));
    } catch (const VaultError& e) {
        return e;
    }
    ADD_FAILURE() << "expected a VaultError";
    return VaultError::locked();
}

} // namespace test
