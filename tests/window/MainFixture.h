#pragma once
// Items and vaults for the main view's tests, made in memory: no server is needed to decide what
// a shelf lists or how a tile reads.
#include "core/records/VaultEntry.h"
#include "text/VaultL.h"
#include "support/English.h"
#include "window/MainList.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace maintest {

using Kind = VaultRecord::Kind;
using Field = VaultRecord::Field;

// The moment the tests read as now.
inline constexpr double now = 800000000;

inline VaultEntry item(Kind kind, const QString& title, QList<Field> fields = {})
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.space = QStringLiteral("vault");
    e.from = QStringLiteral("vault");
    e.version = 1;
    e.record = VaultRecord(kind, title, fields, QString(), std::nullopt);
    return e;
}

inline VaultEntry login(const QString& title, const QString& user = {}, const QString& site = {})
{
    return item(Kind::login, title,
        {Field(QStringLiteral("Username"), user), Field(QStringLiteral("Password"), QStringLiteral("pw-") + title, true),
            Field(QStringLiteral("Website"), site)});
}

inline VaultPerson person(const QString& email)
{
    VaultPerson p;
    p.id = email;
    p.email = email;
    return p;
}

inline MainList::Data vault(MainData d)
{
    d.indexProblems();
    return std::make_shared<const MainData>(std::move(d));
}

inline QStringList titles(const QList<Row>& rows)
{
    QStringList out;
    for (const Row& row : rows)
        out.append(row.isEntry() ? row.entry().record.title : row.key());
    return out;
}

using English = test::English;

} // namespace maintest
