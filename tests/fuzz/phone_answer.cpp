// Whatever request line arrives, the answer is a refusal or one box line, never a crash, and an
// offer that has not run out is never refused as expired.
#include "sharing/VaultPhoneLink.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const VaultPhoneLink::Offer offer(TestClock::at(QDateTime::fromMSecsSinceEpoch(0)));
    static const VaultPhoneLink::Handoff handoff {QStringLiteral("a@b.example"), QStringLiteral("QV1-X"), std::nullopt};
    const QByteArrayView request(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QByteArray line = VaultPhoneLink::answer(request, offer, handoff);
        if (!line.startsWith("{\"box\":\"") || !line.endsWith("\"}\n"))
            std::abort();
    } catch (const VaultPhoneLink::Refused& refused) {
        if (refused.problem() == VaultPhoneLink::Problem::expired)
            std::abort();
    } catch (const VaultPhoneLink::AgreementFailed&) {
    }
    return 0;
}
