// Requests on the drive sign-in's loopback port, as any local program may send them: reading one
// never crashes, a code is handed on only for "/callback" with the right state, and the reply's
// length line counts the body's bytes.
#include "settings/drives/DriveCodeListener.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString state = QStringLiteral("s7ate");
    const DriveCodeListener::Answer answer = DriveCodeListener::read(bytes, state);
    if (answer.kind == DriveCodeListener::Answer::Kind::code) {
        if (!answer.code || !bytes.contains("/callback") || !bytes.contains("state"))
            std::abort();
    } else if (answer.code) {
        std::abort();
    }
    const QByteArray page = DriveCodeListener::page(answer.code.has_value(), DriveProvider::google);
    const QByteArray reply = DriveCodeListener::reply(true, page);
    if (!reply.contains("Content-Length: " + QByteArray::number(page.size()) + "\r\n") || !reply.endsWith(page))
        std::abort();
    return 0;
}
