#pragma once
// What each column of a password export holds, as the review sheet lets the person confirm it:
// the first guess from the headings, and records made from the data rows under a mapping.
#include "text/RawEnum.h"
#include "core/records/VaultRecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace VaultImportColumns {

enum class Target { title, website, username, password, notes, otp, skip };

// The target's name in the interface language.
QString name(Target target);

// One target per heading, in column order. Columns are taken in order and each target but skip
// goes to the first heading among its synonyms, so with "name" before "title" the name column
// holds the title and the title column is left out.
QList<Target> guess(const QStringList& headings);

// Login and note records of the data rows (without the header row) under a mapping, one target
// per column; in row order. One-time-code setups go into a "One-time code" field.
QList<VaultRecord> records(const QList<QStringList>& rows, const QList<Target>& mapping);
// The record of one data row, none for a row that makes none.
std::optional<VaultRecord> record(const QStringList& row, const QList<Target>& mapping);

} // namespace VaultImportColumns

template <> struct RawCases<VaultImportColumns::Target> {
    using T = VaultImportColumns::Target;
    static constexpr std::array cases {
        RawCase<T> {T::title, u"title"},
        RawCase<T> {T::website, u"website"},
        RawCase<T> {T::username, u"username"},
        RawCase<T> {T::password, u"password"},
        RawCase<T> {T::notes, u"notes"},
        RawCase<T> {T::otp, u"otp"},
        RawCase<T> {T::skip, u"skip"},
    };
};
