// The answers a sign-in reads, whatever the server sends: the first byte picks the reader, the
// rest is the answer. The account server's "salt" answer and the account object of its "login"
// and "verify" answers (either whole, or only the opened private keys, sealed here so that the
// reading past the seal is reached), the web account's "me" answer and the link its sign-in page
// returns by. Each reads or fails with an exception; what reads keeps to its rules.
#include "app/account/QuenorAccountService.h"
#include "core/VaultError.h"
#include "core/account/VaultAccount.h"
#include "core/crypto/VaultCrypto.h"

#include <QUrl>
#include <cstdlib>

namespace fuzz_signin_answers {

using Json = nlohmann::ordered_json;

const VaultCrypto::SymmetricKey& unlockKey()
{
    static const VaultCrypto::SymmetricKey key(QByteArray(32, '\x31'));
    return key;
}

const VaultCrypto::SymmetricKey& accountKey()
{
    static const VaultCrypto::SymmetricKey key(QByteArray(32, '\x42'));
    return key;
}

void account(const Json& answer)
{
    try {
        const VaultAccount opened(
            answer.is_object() && answer.contains("account") ? answer["account"] : answer, unlockKey(), nullptr);
    } catch (const std::exception&) {
    }
}

// An account object around private keys of the input's own, sealed as the server keeps them.
void privateKeys(QByteArrayView plain)
{
    static const std::string sealedAccount
        = VaultCrypto::sealKey(accountKey(), unlockKey(), QStringLiteral("account key")).toStdString();
    Json object = {{"id", "a1"}, {"email", "a@example.org"},
        {"keys",
            {{"account", sealedAccount},
                {"private", VaultCrypto::seal(plain, accountKey(), QStringLiteral("private keys")).toStdString()}}}};
    account(object);
}

} // namespace fuzz_signin_answers

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_signin_answers;
    if (size < 1)
        return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const QByteArrayView rest(text, qsizetype(size - 1));
    if (data[0] % 5 == 3) {
        privateKeys(rest);
        return 0;
    }
    if (data[0] % 5 == 4) {
        const QUrl link(QString::fromUtf8(rest));
        if (const auto signedIn = QuenorAccountService::signedIn(link)) {
            if (signedIn->first.isEmpty() || signedIn->first.size() > QuenorAccountService::maxTokenLength
                || !signedIn->second.contains(u'@'))
                std::abort();
        }
        return 0;
    }
    const Json answer = Json::parse(text, text + size - 1, nullptr, false);
    if (answer.is_discarded())
        return 0;
    switch (data[0] % 5) {
    case 0:
        try {
            const auto [salt, rounds] = VaultAccount::readSalt(answer);
            if (rounds < VaultAccount::minRounds || rounds > VaultAccount::maxRounds)
                std::abort();
        } catch (const VaultError&) {
        }
        break;
    case 1:
        account(answer);
        break;
    default: {
        const QuenorAccountService::Details details
            = QuenorAccountService::details(answer, QStringLiteral("a@example.org"));
        if (details.email != QLatin1String("a@example.org"))
            std::abort();
        break;
    }
    }
    return 0;
}
