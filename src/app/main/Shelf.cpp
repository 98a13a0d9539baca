/*
 * Answers what the list's code asks of a shelf: whether kind segments apply, whether two shelves
 * are the same, and which title and symbol to show. Each answer switches on the case and reads
 * only the payload that belongs to it. Categories and smart lists carry their payload as text,
 * which is looked up at each call and may match nothing, so both have a fallback.
 */
#include "app/main/Shelf.h"

#include "app/launch/AppConfig.h"
#include "core/sites/VaultCategory.h"
#include "text/VaultL.h"
#include "core/logins/VaultSmartList.h"

// This is not the opposite of isFixed(): everything, favourites and family are fixed shelves and
// still take the segments, while category and smart carry a payload and do not. A new case gets no
// segments until it is listed here.
bool Shelf::isChipShelf() const
{
    switch (which) {
    case Case::provider:
    case Case::brand:
    case Case::kind:
    case Case::place:
    case Case::project:
    case Case::app:
    case Case::everything:
    case Case::favourites:
    case Case::family:
        return true;
    default:
        return false;
    }
}

// Only the payload of the shared case counts, so leftover values in the other fields never make
// two shelves differ. Text is compared exactly, including upper and lower case.
bool Shelf::operator==(const Shelf& other) const
{
    if (which != other.which)
        return false;
    switch (which) {
    case Case::kind:
        return kind == other.kind;
    case Case::place:
        return place == other.place;
    case Case::provider:
    case Case::brand:
    case Case::project:
    case Case::app:
    case Case::category:
    case Case::smart:
        return text == other.text;
    // Cases without a payload are equal once their case matches. A new case that carries a payload
    // must be listed above, or all its shelves would compare equal.
    default:
        return true;
    }
}

QString Shelf::title() const
{
    switch (which) {
    case Case::provider:
    case Case::brand:
    case Case::project:
        return text;
    case Case::kind:
        return VaultRecord::shownPlural(kind);
    case Case::place:
        // Every place other than home reads as Office, so a third place would need its own branch.
        return place == VaultRecord::Place::home ? VaultL::t(QStringLiteral("Home"), QStringLiteral("المنزل"))
                                                 : VaultL::t(QStringLiteral("Office"), QStringLiteral("المكتب"));
    case Case::app:
        return AppConfig::appName(text);
    case Case::category:
        if (const auto category = fromRaw<VaultCategory>(text))
            return shown(*category);
        // A raw value that matches no category is shown as it stands, so the title is not blank.
        return text;
    case Case::smart:
        if (const auto list = VaultSmartList::fromKey(text))
            return list->title();
        return text;
    case Case::overview:
        return VaultL::t(QStringLiteral("Overview"), QStringLiteral("نظرة عامة"));
    case Case::everything:
        return VaultL::t(QStringLiteral("Everything"), QStringLiteral("كل شيء"));
    case Case::favourites:
        return VaultL::t(QStringLiteral("Favourites"), QStringLiteral("المفضلة"));
    case Case::family:
        return VaultL::t(QStringLiteral("Family"), QStringLiteral("العائلة"));
    case Case::shared:
        return VaultL::t(QStringLiteral("Shared with me"), QStringLiteral("مشترك معي"));
    case Case::links:
        return VaultL::t(QStringLiteral("Sent links"), QStringLiteral("الروابط المرسلة"));
    case Case::requests:
        return VaultL::t(QStringLiteral("Requests"), QStringLiteral("الطلبات"));
    case Case::health:
        return VaultL::t(QStringLiteral("Security check"), QStringLiteral("فحص الأمان"));
    case Case::trash:
        return VaultL::t(QStringLiteral("Trash"), QStringLiteral("المهملات"));
    case Case::macTrash:
        return VaultL::t(QStringLiteral("Computer Trash"), QStringLiteral("مهملات الحاسوب"));
    }
    return {};
}

QString Shelf::symbol() const
{
    switch (which) {
    case Case::provider:
        return QStringLiteral("key.horizontal.fill");
    case Case::brand:
        return QStringLiteral("globe");
    case Case::kind:
        return VaultRecord::symbol(kind);
    case Case::place:
        return VaultRecord::symbol(place);
    case Case::project:
        return QStringLiteral("folder.fill");
    case Case::app:
        return QStringLiteral("app.connected.to.app.below.fill");
    case Case::category:
        // The leading :: reaches the free function for categories; inside this method the plain
        // name finds the members of Shelf instead.
        if (const auto category = fromRaw<VaultCategory>(text))
            return ::symbol(*category);
        // An unknown category gets the outlined grid, which differs from the filled grid of
        // everything.
        return QStringLiteral("square.grid.2x2");
    case Case::smart:
        if (const auto list = VaultSmartList::fromKey(text))
            return list->symbol();
        return QStringLiteral("sparkles");
    case Case::overview:
        return QStringLiteral("chart.bar.xaxis");
    case Case::everything:
        return QStringLiteral("square.grid.2x2.fill");
    case Case::favourites:
        return QStringLiteral("star.fill");
    case Case::family:
        return QStringLiteral("person.3.fill");
    case Case::shared:
        return QStringLiteral("person.2.fill");
    case Case::links:
        return QStringLiteral("link");
    case Case::requests:
        return QStringLiteral("tray.and.arrow.down.fill");
    case Case::health:
        return QStringLiteral("checkmark.shield.fill");
    case Case::trash:
        return QStringLiteral("trash.fill");
    case Case::macTrash:
        return QStringLiteral("trash.square");
    }
    return {};
}
