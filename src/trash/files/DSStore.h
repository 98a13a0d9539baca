#pragma once
// Reads the records of a folder's ".DS_Store" file (the desktop notes another system's file
// manager leaves in folders, such as where a trashed item came from). Read only, and the bytes
// are outside input: every read is bounds-checked and the walk is bounded (999,999 blocks, 64
// table entries, 32 levels, each node once, 10,000 records a node, 100,000 records in all), so
// a damaged or hostile file gives fewer records or none, in time linear in its size.
#include <QByteArray>
#include <QList>
#include <QString>

namespace DSStore {

// text ("ustr"), number ("long", "shor", "type", "comp", "dutc"), flag ("bool"), blob ("blob").
struct Value {
    enum class Kind { text, number, flag, blob, other };
    Kind kind = Kind::other;
    QString text;
    qint64 number = 0;
    bool flag = false;
    QByteArray blob;

    static Value ofText(QString t) { return {Kind::text, std::move(t)}; }
    static Value ofNumber(qint64 n) { return {Kind::number, {}, n}; }
    static Value ofFlag(bool f) { return {Kind::flag, {}, 0, f}; }
    static Value ofBlob(QByteArray b) { return {Kind::blob, {}, 0, false, std::move(b)}; }
    bool operator==(const Value&) const = default;
};

struct Record {
    QString name; // the file the record is about
    QString code; // four characters, such as "ptbL"
    Value value;
    bool operator==(const Record&) const = default;
};

// The records in key order; none for anything that is not such a file. Never fails.
QList<Record> records(const QByteArray& data);

} // namespace DSStore
