#pragma once
// The kind of site a login is for (banking, shopping, social…), for the main window's category
// shelves: from the login's own "Category" field, a table of well-known sites, the names of known
// banks, or keywords in its host and title.
#include "text/RawEnum.h"
#include "core/records/VaultRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

enum class VaultCategory {
    banking,
    shopping,
    social,
    work,
    email,
    government,
    travel,
    entertainment,
    health,
    education,
    utilities,
    developer,
    other,
};

template <> struct RawCases<VaultCategory> {
    using C = VaultCategory;
    static constexpr std::array cases {
        RawCase<C> {C::banking, u"Banking"},
        RawCase<C> {C::shopping, u"Shopping"},
        RawCase<C> {C::social, u"Social"},
        RawCase<C> {C::work, u"Work"},
        RawCase<C> {C::email, u"Email"},
        RawCase<C> {C::government, u"Government"},
        RawCase<C> {C::travel, u"Travel"},
        RawCase<C> {C::entertainment, u"Entertainment"},
        RawCase<C> {C::health, u"Health"},
        RawCase<C> {C::education, u"Education"},
        RawCase<C> {C::utilities, u"Bills and utilities"},
        RawCase<C> {C::developer, u"Developer"},
        RawCase<C> {C::other, u"Other"},
    };
};

inline size_t qHash(VaultCategory category, size_t seed = 0)
{
    return qHash(int(category), seed);
}

// The name in the interface language.
QString shown(VaultCategory category);
QString symbol(VaultCategory category);

namespace VaultCategories {

// The well-known sites of each category but other, in declaration order.
const QList<std::pair<VaultCategory, QStringList>>& lists();
// Domain or host to category; a name in two lists keeps the first list's category.
const QHash<QString, VaultCategory>& known();
// Categories with their keywords, in the order they are tried.
const QList<std::pair<VaultCategory, QStringList>>& words();

VaultCategory of(const VaultRecord& record);

} // namespace VaultCategories
