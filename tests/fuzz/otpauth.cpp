// Any text through the one-time-code reader: it must refuse or give a setup whose codes can be made.
#include "core/logins/VaultOTP.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto otp = VaultOTP::parse(text)) {
        if (otp->secret.size() < 10 || otp->digits < 6 || otp->digits > 8 || otp->period < 10 || otp->period > 120)
            __builtin_trap();
        if (otp->code(700000000.0).size() != otp->digits)
            __builtin_trap();
        const int left = otp->secondsLeft(700000000.0);
        if (left < 1 || left > otp->period)
            __builtin_trap();
    }
    VaultOTP::base32(text);
    return 0;
}
