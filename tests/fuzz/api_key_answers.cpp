// A provider's answer to a key check: its status and, where the body decides (Slack answers 200
// either way), whatever body it sent. A refusal says nothing else; every other verdict says
// something; a key is taken as working from a body only when it says "ok": true, and otherwise
// only from a 2xx or 429 status.
#include "core/apikeys/VaultCheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // The first byte picks the provider, the next two the status (0: no answer came).
    static const char* const providers[] = {"OpenAI", "Anthropic", "GitHub", "Slack", "Linear", "Stripe", "Notion"};
    const QString provider = QString::fromLatin1(providers[data[0] % std::size(providers)]);
    const int code = data[1] << 8 | data[2];
    const std::optional<int> status = code == 0 ? std::nullopt : std::optional<int>(code % 1000);
    const QByteArray body(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    const VaultCheck::Result result = VaultCheck::verdict(provider, status, body);
    using Case = VaultCheck::Result::Case;
    if ((result.which == Case::refused) != result.text.isEmpty())
        std::abort();
    if (!status && result.which != Case::unknown)
        std::abort();
    if (status && result.which == Case::works) {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        const bool said = VaultCheck::bodyDecides(provider) && document.isObject();
        const bool ok = said && document.object().value(QLatin1String("ok")).toBool(false);
        if (said ? !ok : !((*status >= 200 && *status <= 299) || *status == 429))
            std::abort();
    }
    return 0;
}
