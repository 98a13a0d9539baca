// /proc/<pid>/environ of a caller, NUL-separated NAME=value entries the caller writes itself:
// the loader check and the reading of one variable. A value found is the text after its
// "NAME=" in an entry; a loader variable with a value, placed anywhere, is always seen.
#include "platform/peers/PeerProcess.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray environ(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool changed = PeerProcesses::loaderChanged(environ);
    for (const QByteArray& name : {QByteArray("HOME"), QByteArray("XDG_CONFIG_HOME"), QByteArray("XRE_PROFILE_PATH")}) {
        const std::optional<QByteArray> value = PeerProcesses::environmentValue(environ, name);
        if (value && (value->contains('\0') || !environ.contains(name + '=' + *value)))
            std::abort();
    }
    // Whatever comes before or after it, LD_PRELOAD with a value counts.
    const QByteArray planted = environ + QByteArray("\0LD_PRELOAD=/tmp/x.so\0", 21);
    if (!PeerProcesses::loaderChanged(planted) || !PeerProcesses::loaderChanged(QByteArray("LD_AUDIT=a\0", 11) + environ))
        std::abort();
    // An entry with an empty value changes nothing, so it can't turn a verdict.
    if (PeerProcesses::loaderChanged(environ + QByteArray("\0LD_PRELOAD=", 12)) != changed)
        std::abort();
    return 0;
}
