#include "core/account/AnswerRead.h"

#include "core/account/AnswerJson.h"
#include "core/account/VaultSpace.h"
#include "platform/crypto/SecretBytes.h"

#include <QStringDecoder>

namespace AnswerRead {

std::optional<double> optionalDate(const nlohmann::ordered_json& object, const char* name)
{
    const auto* value = AnswerJson::member(object, name);
    if (!value || !value->is_string())
        return std::nullopt;
    return VaultSpace::date(value);
}

std::optional<QString> utf8(QByteArray& plain)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(plain);
    const bool clean = !decoder.hasError();
    Crypto::wipe(plain);
    return clean ? std::optional<QString>(std::move(text)) : std::nullopt;
}

} // namespace AnswerRead
