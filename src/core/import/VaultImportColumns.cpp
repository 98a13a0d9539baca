/*
 * Makes records from CSV rows by a mapping that gives each column a Target, where
 * VaultImport::read finds the columns by itself. guess() proposes such a mapping from the
 * headings, and records() or record() then applies it, whether changed in between or not. Both
 * turn the mapping into column positions first and share one rule for what a row becomes. Headings
 * are not skipped here: every row handed in is read as data.
 */
#include "core/import/VaultImportColumns.h"

#include "core/import/VaultImport.h"
#include "text/VaultL.h"
#include "core/logins/VaultOTP.h"
#include "core/sites/VaultSites.h"

#include <array>

namespace VaultImportColumns {

namespace {

// Returns references, so the empty list for skip is static and outlives the call.
const QStringList& synonymsOf(Target target)
{
    const VaultImport::Synonyms& s = VaultImport::synonyms();
    static const QStringList none;
    switch (target) {
    case Target::title:
        return s.title;
    case Target::website:
        return s.website;
    case Target::username:
        return s.username;
    case Target::password:
        return s.password;
    case Target::notes:
        return s.notes;
    case Target::otp:
        return s.otp;
    case Target::skip:
        return none;
    }
    return none;
}

} // namespace

QString name(Target target)
{
    switch (target) {
    case Target::title:
        return VaultL::t(QStringLiteral("Name"), QStringLiteral("الاسم"));
    case Target::website:
        return VaultL::t(QStringLiteral("Website"), QStringLiteral("الموقع"));
    case Target::username:
        return VaultL::t(QStringLiteral("Username"), QStringLiteral("اسم المستخدم"));
    case Target::password:
        return VaultL::t(QStringLiteral("Password"), QStringLiteral("كلمة المرور"));
    case Target::notes:
        return VaultL::t(QStringLiteral("Notes"), QStringLiteral("ملاحظات"));
    case Target::otp:
        return VaultL::t(QStringLiteral("One-time code setup"), QStringLiteral("إعداد الرمز لمرة واحدة"));
    case Target::skip:
        return VaultL::t(QStringLiteral("Leave out"), QStringLiteral("استبعد"));
    }
    return {};
}

QList<Target> guess(const QStringList& headings)
{
    const QList<Target> targets = allCases<Target>();
    QList<Target> taken;
    QList<Target> mapping;
    mapping.reserve(headings.size());
    // A target goes to the first column that matches it, and later matches are left out. For
    // "name,title" the result is title, skip, whereas VaultImport::read would take the second
    // column. The result has one entry for each heading, in the same order.
    for (const QString& raw : headings) {
        const QString h = VaultImport::heading(raw);
        Target found = Target::skip;
        for (Target target : targets) {
            if (target != Target::skip && !taken.contains(target) && synonymsOf(target).contains(h)) {
                found = target;
                taken.append(target);
                break;
            }
        }
        mapping.append(found);
    }
    return mapping;
}

namespace {

using Columns = std::array<qsizetype, 6>;

// The target's value is the index, so these six must have the values 0 to 5. The array starts
// uninitialized, and the loop has to name every target that recordOf() looks up. An unmapped
// target gets -1; of two columns with the same target the first counts.
Columns columnsOf(const QList<Target>& mapping)
{
    Columns columnOf;
    for (Target target : {Target::title, Target::website, Target::username, Target::password, Target::notes,
             Target::otp})
        columnOf[size_t(target)] = mapping.indexOf(target);
    return columnOf;
}

std::optional<VaultRecord> recordOf(const QStringList& row, const Columns& columnOf)
{
    auto value = [&](Target target) {
        const qsizetype at = columnOf[size_t(target)];
        return at >= 0 && at < row.size() ? row[at].trimmed() : QString();
    };
    const QString title = value(Target::title);
    const QString username = value(Target::username);
    const QString password = value(Target::password);
    const QString notes = value(Target::notes);
    // What the row holds decides its kind: a password or user name makes a login, otherwise notes
    // make a note. No type column or marker address is looked at, as read() does. A row with only
    // a title, website or one-time code gives nothing.
    if (!password.isEmpty() || !username.isEmpty()) {
        const QString website = value(Target::website);
        QList<VaultRecord::Field> fields {
            {QStringLiteral("Website"), website},
            {QStringLiteral("Username"), username},
            {QStringLiteral("Password"), password, true},
        };
        const QString otp = value(Target::otp);
        if (!otp.isEmpty())
            fields.append({VaultOTP::oneTimeCode, otp, true});
        // A made-up title is English in either interface language here.
        const QString name
            = !title.isEmpty() ? title : VaultSites::host(website).value_or(QStringLiteral("Imported login"));
        return VaultRecord(VaultRecord::Kind::login, name, std::move(fields), notes);
    }
    if (!notes.isEmpty())
        return VaultRecord(VaultRecord::Kind::note, title.isEmpty() ? QStringLiteral("Imported note") : title,
            QList<VaultRecord::Field> {}, notes);
    return std::nullopt;
}

} // namespace

// Rows that give nothing leave no gap, so a record's position in the result need not be its row's.
// The columns are worked out once for all rows.
QList<VaultRecord> records(const QList<QStringList>& rows, const QList<Target>& mapping)
{
    const Columns columnOf = columnsOf(mapping);
    QList<VaultRecord> out;
    out.reserve(rows.size());
    for (const QStringList& row : rows)
        if (std::optional<VaultRecord> made = recordOf(row, columnOf))
            out.append(std::move(*made));
    return out;
}

// Works out the columns anew at each call; for many rows records() saves that.
std::optional<VaultRecord> record(const QStringList& row, const QList<Target>& mapping)
{
    return recordOf(row, columnsOf(mapping));
}

} // namespace VaultImportColumns
