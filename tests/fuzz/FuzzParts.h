#pragma once
// Inputs that stand for several files at once (a process's /proc files, a settings value and the
// key it is read under) come as parts separated by a line "~~": a seed stays readable and the
// fuzzer moves bytes across the parts freely.
#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

inline QList<QByteArray> fuzzParts(const uint8_t* data, size_t size, qsizetype count)
{
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> parts;
    qsizetype from = 0;
    while (parts.size() + 1 < count) {
        const qsizetype at = all.indexOf("\n~~\n", from);
        if (at < 0)
            break;
        parts.append(all.mid(from, at - from));
        from = at + 4;
    }
    parts.append(all.mid(from));
    while (parts.size() < count)
        parts.append(QByteArray());
    return parts;
}
