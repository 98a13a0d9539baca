/*
 * Reads the bytes of a .DS_Store file into a flat list of records. The header leads to a table of
 * block addresses and a small directory, whose "DSDB" entry names the block that leads to the root
 * of a tree; the tree is then walked in order, each node adding its records to one shared list.
 * Trouble before the tree gives an empty list, while trouble inside a node ends that node and
 * keeps what was already read. Block numbers, depth and counts are bounded, so damaged input can't
 * make the walk endless.
 */
#include "trash/files/DSStore.h"

#include <QSet>
#include <optional>

namespace DSStore {

namespace {

constexpr quint32 maxBlocks = 999999;
// Directory entries past this number are not looked at.
constexpr quint32 maxTableEntries = 64;
// The root is at depth 0, so nodes at depths 0 to 31 are read.
constexpr int maxDepth = 32;
constexpr qsizetype maxRecords = 99999; // no new node once the list holds more than this
constexpr quint32 maxNodeRecords = 10000;
constexpr quint32 maxNameUnits = 4095;

// The upper half of Mac Roman; the lower half is ASCII.
constexpr char16_t macRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7,
    0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5,
    0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9,
    0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248,
    0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7,
    0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD,
    0x02DB, 0x02C7};

// Good for one run: records() fills the block table that node() and base() rely on, then moves the
// list out. It keeps a reference to the bytes, which must outlive it.
class Reader {
public:
    explicit Reader(const QByteArray& data)
        : m_data(data)
        , m_size(data.size())
    { }

    QList<Record> records()
    {
        // Also makes the unchecked read of the four signature bytes below stay within the data.
        if (m_size <= 36)
            return {};
        if (macRoman(4, 4) != QLatin1String("Bud1"))
            return {};
        const auto root = u32(8);
        if (!root)
            return {};
        // Stored offsets don't count the file's first four bytes, hence the extra 4 in the
        // positions worked out from them.
        const qint64 r = *root;
        const auto count = u32(r + 4);
        if (!count || *count > maxBlocks)
            return {};
        m_blocks.reserve(*count);
        for (quint32 b = 0; b < *count; ++b) {
            const qint64 at = r + 12 + 4 * qint64(b);
            const auto address = u32(at);
            if (!address)
                return {};
            m_blocks.append(*address);
        }
        // The address table takes up whole steps of 1024 bytes (256 addresses): 3 addresses fill
        // 1024 bytes, 300 fill 2048.
        const qint64 padded = (4 * qint64(*count) + 1023) / 1024 * 1024;
        const auto tableCount = u32(r + 12 + padded);
        if (!tableCount)
            return {};
        std::optional<quint32> tree;
        qint64 q = r + 16 + padded;
        for (quint32 i = 0; i < std::min(*tableCount, maxTableEntries); ++i) {
            if (q >= m_size)
                return {};
            const int length = quint8(m_data[q]);
            // The length byte, the name and the four-byte block number must all fit before
            // macRoman() reads the name.
            if (q + 1 + length + 4 > m_size)
                return {};
            const QString name = macRoman(q + 1, length);
            const auto id = u32(q + 1 + length);
            if (!id)
                return {};
            // If the name occurs twice, the later entry wins.
            if (name == QLatin1String("DSDB"))
                tree = *id;
            // One length byte, the name and four bytes of block number: 9 in all for "DSDB".
            q += length + 5;
        }
        // base() indexes the table without a check, so the number has to be tested first.
        if (!tree || *tree >= quint32(m_blocks.size()))
            return {};
        const auto rootNode = u32(base(*tree) + 4);
        if (!rootNode)
            return {};
        node(*rootNode, 0);
        // A member isn't moved by a plain return; without the move the list would be returned as a
        // copy.
        return std::move(m_records);
    }

private:
    // The low five bits of an address are not part of the offset: 8197 gives 8192. The block
    // number must already be known to be within the table.
    qint64 base(quint32 block) const { return qint64(m_blocks[block] & ~quint32(31)); }

    // Big-endian, so the bytes 0, 0, 1, 2 give 258. Nothing is returned when fewer than four bytes
    // remain at the position.
    std::optional<quint32> u32(qint64 at) const
    {
        if (at < 0 || at > m_size - 4)
            return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(m_data.constData() + at);
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    }

    // Callers check the bounds.
    QString macRoman(qint64 at, qint64 length) const
    {
        QString out;
        out.reserve(length);
        for (qint64 i = 0; i < length; ++i) {
            const uchar c = uchar(m_data[at + i]);
            out.append(c < 0x80 ? QChar(c) : QChar(macRomanHigh[c - 0x80]));
        }
        return out;
    }

    // UTF-16 big-endian; text that does not decode (a surrogate without its partner) is the empty
    // text. Callers check the bounds.
    QString utf16(qint64 at, qint64 units) const
    {
        QString out(units, Qt::Uninitialized);
        for (qint64 i = 0; i < units; ++i) {
            const auto* p = reinterpret_cast<const uchar*>(m_data.constData() + at + 2 * i);
            out[i] = QChar(char16_t((p[0] << 8) | p[1]));
        }
        for (qint64 i = 0; i < units; ++i) {
            // A proper pair is stepped over as one, so its low half isn't then taken for a stray.
            if (out[i].isHighSurrogate() && i + 1 < units && out[i + 1].isLowSurrogate())
                ++i;
            else if (out[i].isSurrogate())
                return {};
        }
        return out;
    }

    // A rightmost block of 0 marks a leaf, which holds records alone. Otherwise each record
    // follows the number of the child that comes before it, and the rightmost child is read last.
    void node(quint32 block, int depth)
    {
        if (depth >= maxDepth || m_visited.contains(block) || m_records.size() > maxRecords
            || block >= quint32(m_blocks.size()))
            return;
        const qint64 start = base(block) + 4;
        const auto rightmost = u32(start);
        const auto count = u32(start + 4);
        if (!rightmost || !count)
            return;
        // Marked before going down, so a child that points back to this block returns at once.
        m_visited.insert(block);
        qint64 p = start + 8;
        for (quint32 i = 0; i < std::min(*count, maxNodeRecords); ++i) {
            if (*rightmost != 0) {
                const auto child = u32(p);
                if (!child)
                    return;
                node(*child, depth + 1);
                p += 4;
            }
            // With no known end for this record, the start of the next can't be found, so the rest
            // of the node is given up; its parent carries on.
            if (!readRecord(p))
                return;
        }
        if (*rightmost != 0)
            node(*rightmost, depth + 1);
    }

    // Appends the record at `p` and moves `p` past it; false when it can't be read.
    bool readRecord(qint64& p)
    {
        const auto units = u32(p);
        if (!units || *units > maxNameUnits)
            return false;
        const qint64 nameAt = p + 4;
        const qint64 codeAt = nameAt + 2 * qint64(*units);
        // Covers the name, the code and the type together, which the unchecked text readers rely
        // on.
        if (codeAt + 8 > m_size)
            return false;
        Record record;
        record.name = utf16(nameAt, *units);
        record.code = macRoman(codeAt, 4);
        const QString type = macRoman(codeAt + 4, 4);
        qint64 at = codeAt + 8;
        if (type == QLatin1String("bool")) {
            if (at + 1 > m_size)
                return false;
            record.value = Value::ofFlag(m_data[at] != 0);
            at += 1;
        } else if (type == QLatin1String("long") || type == QLatin1String("shor") || type == QLatin1String("type")) {
            // All three types take four bytes here, "shor" included, and are read as unsigned.
            const auto v = u32(at);
            if (!v)
                return false;
            record.value = Value::ofNumber(qint64(*v));
            at += 4;
        } else if (type == QLatin1String("comp") || type == QLatin1String("dutc")) {
            // The high half comes first: 1 then 2 gives 4294967298.
            const auto high = u32(at);
            const auto low = u32(at + 4);
            if (!high || !low)
                return false;
            record.value = Value::ofNumber(qint64((quint64(*high) << 32) | quint64(*low)));
            at += 8;
        } else if (type == QLatin1String("blob")) {
            const auto length = u32(at);
            // The sum is done in 64 bits, so a huge stored length can't wrap round and pass.
            if (!length || at + 4 + qint64(*length) > m_size)
                return false;
            record.value = Value::ofBlob(m_data.mid(at + 4, *length));
            at += 4 + qint64(*length);
        } else if (type == QLatin1String("ustr")) {
            const auto length = u32(at);
            if (!length || at + 4 + 2 * qint64(*length) > m_size)
                return false;
            record.value = Value::ofText(utf16(at + 4, *length));
            at += 4 + 2 * qint64(*length);
        } else {
            // The length of an unknown type isn't known, so it can't be skipped.
            return false;
        }
        // Reached only once the whole value is read; a failed record leaves both the list and the
        // caller's position as they were.
        m_records.append(std::move(record));
        p = at;
        return true;
    }

    const QByteArray& m_data;
    const qint64 m_size;
    QList<quint32> m_blocks;
    QSet<quint32> m_visited;
    QList<Record> m_records;
};

} // namespace

QList<Record> records(const QByteArray& data)
{
    return Reader(data).records();
}

} // namespace DSStore
