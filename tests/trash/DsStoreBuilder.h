#pragma once
// Builds small ".DS_Store" files for the reader's tests: blocks, a table of contents and records.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace test {

inline QByteArray be32(quint32 v)
{
    QByteArray out(4, '\0');
    out[0] = char(v >> 24);
    out[1] = char(v >> 16);
    out[2] = char(v >> 8);
    out[3] = char(v);
    return out;
}

inline QByteArray utf16be(const QString& text)
{
    QByteArray out;
    for (QChar c : text) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xff));
    }
    return out;
}

inline QByteArray dsRecord(const QString& name, const char* code, const char* type, const QByteArray& value)
{
    return be32(quint32(name.size())) + utf16be(name) + QByteArray(code, 4) + QByteArray(type, 4) + value;
}

inline QByteArray dsText(const QString& name, const char* code, const QString& text)
{
    return dsRecord(name, code, "ustr", be32(quint32(text.size())) + utf16be(text));
}

// A node: 0 for a leaf, else the rightmost child; records each preceded by a child in an
// internal node (give those inside `records`).
inline QByteArray dsNode(quint32 rightmost, quint32 count, const QByteArray& records)
{
    return be32(rightmost) + be32(count) + records;
}

struct DsBuilder {
    QList<QByteArray> blocks; // block 0 is usually the tree header: be32(root node id)
    QList<QPair<QByteArray, quint32>> toc {{"DSDB", 0}};
    std::optional<quint32> count; // the block count written, when not blocks.size()

    QByteArray build() const
    {
        QByteArray data = QByteArray("\0\0\0\1Bud1", 8) + QByteArray(28, '\0');
        const auto align = [&] {
            while ((data.size() - 4) % 32)
                data.append('\0');
        };
        QList<quint32> addresses;
        for (const QByteArray& block : blocks) {
            align();
            addresses.append(quint32(data.size() - 4) | 5);
            data.append(block);
        }
        align();
        const quint32 root = quint32(data.size() - 4);
        const quint32 n = count.value_or(quint32(addresses.size()));
        data.append(be32(n) + be32(0));
        for (quint32 a : addresses)
            data.append(be32(a));
        const qsizetype padded = (4 * qsizetype(n) + 1023) / 1024 * 1024;
        data.append(QByteArray(padded - 4 * addresses.size(), '\0'));
        data.append(be32(quint32(toc.size())));
        for (const auto& [name, id] : toc)
            data.append(char(name.size()) + name + be32(id));
        data.replace(8, 4, be32(root));
        return data;
    }
};

// One leaf with the given records as the whole tree.
inline QByteArray dsFile(const QList<QByteArray>& records)
{
    DsBuilder b;
    b.blocks = {be32(1), dsNode(0, quint32(records.size()), records.join())};
    return b.build();
}

} // namespace test
