// Whatever a scanned code says, parsing gives nothing or a code whose own text parses back to it.
#include "sharing/VaultPhoneLink.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto code = VaultPhoneLink::Code::parse(text);
    if (code) {
        if (code->port == 0 || code->hosts.isEmpty() || code->macKey.size() != 32 || code->token.size() != 16)
            std::abort();
        if (VaultPhoneLink::Code::parse(code->text()) != code)
            std::abort();
    }
    return 0;
}
