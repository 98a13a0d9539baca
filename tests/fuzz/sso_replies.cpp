// Replies of the side-column app's sign-on socket, as the other end may send them: decoding a
// line, reading a token reply and a status reply never crash, and a token that is kept always
// passes the token rule.
#include "siblings/QuenorTavioSSO.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QJsonObject> reply = QuenorTavioSSO::decodeReply(bytes);
    std::optional<QJsonObject> me;
    const QuenorTavioSSO::Outcome outcome = QuenorTavioSSO::tokenOutcome(reply, 800000000, &me);
    if (outcome.kind == QuenorTavioSSO::Outcome::Kind::signedIn && !QuenorTavioSSO::isValidToken(outcome.grant.token))
        std::abort();
    if (const auto account = QuenorTavioSSO::accountFrom(reply); account && !account->email.contains(u'@'))
        std::abort();
    return 0;
}
