/*
 * Builds a whole zip archive in memory from a list of entries. One loop writes each entry's local
 * header and bytes to the output and gathers its central directory record in a second buffer; that
 * buffer follows the last entry, and the end record closes the archive. Names, modes and sizes go
 * in unchecked, so callers keep them within the 16-bit and 32-bit fields.
 */
#pragma once
// A small zip writer for tests: stored (uncompressed) entries with Unix modes, and names exactly
// as given, "../" included, so that tests can make the archives a hostile feed would serve.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>
#include <array>

namespace test {

struct ZipEntry {
    QString name; // a folder ends with "/"
    QByteArray bytes;
    quint32 mode = 0100644;
};

inline quint32 crc32(const QByteArray& data)
{
    // Filled once, on the first call. The constant is the CRC-32 polynomial with its bits
    // reversed, to go with the right shifts.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

inline QByteArray zip(const QList<ZipEntry>& entries)
{
    auto u16 = [](QByteArray& out, quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    auto u32 = [](QByteArray& out, quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    QByteArray out;
    QByteArray central;
    for (const ZipEntry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        const quint32 crc = crc32(e.bytes);
        // Taken before the header is written, because the central record has to point at the
        // header's first byte.
        const quint32 offset = quint32(out.size());
        u32(out, 0x04034b50);
        u16(out, 20);
        u16(out, 0);
        u16(out, 0); // stored
        u16(out, 0);
        u16(out, 0x21); // 1980-01-01
        u32(out, crc);
        // Compressed and plain size are the same for a stored entry.
        u32(out, quint32(e.bytes.size()));
        u32(out, quint32(e.bytes.size()));
        u16(out, quint16(name.size()));
        u16(out, 0);
        out += name;
        out += e.bytes;

        u32(central, 0x02014b50);
        u16(central, (3 << 8) | 20); // made on Unix: the high half of the attributes is the mode
        u16(central, 20);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0x21);
        u32(central, crc);
        u32(central, quint32(e.bytes.size()));
        u32(central, quint32(e.bytes.size()));
        u16(central, quint16(name.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        // 0100755 is 0x81ED, so the field becomes 0x81ED0000.
        u32(central, e.mode << 16);
        u32(central, offset);
        central += name;
    }
    // Measured before the directory is appended: the end record needs where it begins.
    const quint32 start = quint32(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, quint16(entries.size()));
    u16(out, quint16(entries.size()));
    u32(out, quint32(central.size()));
    u32(out, start);
    u16(out, 0);
    return out;
}

} // namespace test
