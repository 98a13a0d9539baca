// Connect links as any local program may open them: reading one never crashes, and a link that is
// accepted names an allowed app, a "quenor-" reply scheme, a 32-byte key and a nonce, and writes
// back to a link that reads as the same request.
#include "core/account/VaultConnectRequest.h"

#include <cstdlib>

namespace {

void check(const std::optional<VaultConnectRequest>& request)
{
    if (!request)
        return;
    if (!VaultConnectRequest::allowedApps().contains(request->app) || !request->replyScheme.startsWith(u"quenor-")
        || request->publicKey.size() != 32 || request->nonce.isEmpty())
        std::abort();
    if (VaultConnectRequest::fromLink(request->link()) != request)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    check(VaultConnectRequest::fromLink(QStringView(text)));
    check(VaultConnectRequest::fromLink(QUrl(text)));
    // Most inputs fail at the scheme: the same text as the query of a connect link goes further.
    check(VaultConnectRequest::fromLink(QStringView(QStringLiteral("quenor-vault://connect?") + text)));
    return 0;
}
