/*
 * Ties each import status to the choices it offers, their wording and the one taken by default.
 * The static makers fill only the fields their case uses and leave the rest null or zero, so
 * statuses can be compared field by field. A status then goes to the constructor, where the order
 * of the lists in choices() settles what happens to an item nobody touches.
 */
#include "core/import/VaultImportItem.h"

#include "text/VaultL.h"

QString VaultImportItem::words(Choice choice)
{
    switch (choice) {
    case Choice::add:
        return VaultL::t(QStringLiteral("Bring in"), QStringLiteral("أضف"));
    case Choice::skip:
        return VaultL::t(QStringLiteral("Skip"), QStringLiteral("تخطَّ"));
    case Choice::useFile:
        return VaultL::t(QStringLiteral("Use the file's"), QStringLiteral("استخدم ما في الملف"));
    case Choice::keepMine:
        return VaultL::t(QStringLiteral("Keep mine"), QStringLiteral("أبقِ ما لديّ"));
    case Choice::keepBoth:
        return VaultL::t(QStringLiteral("Keep both"), QStringLiteral("أبقِ الاثنين"));
    case Choice::oneLogin:
        return VaultL::t(QStringLiteral("One login"), QStringLiteral("تسجيل دخول واحد"));
    case Choice::keepAll:
        return VaultL::t(QStringLiteral("Keep all"), QStringLiteral("أبقِ الكل"));
    }
    return {};
}

VaultImportItem::Status VaultImportItem::Status::changed(VaultEntry stored)
{
    return Status {Case::changed, std::make_shared<const VaultEntry>(std::move(stored)), 0};
}

bool VaultImportItem::Status::operator==(const Status& other) const
{
    // Comparing pointers first settles two nulls and a shared entry cheaply. Separate entries are
    // compared by content, and null never equals an entry.
    const bool sameStored = stored == other.stored || (stored && other.stored && *stored == *other.stored);
    return is == other.is && count == other.count && sameStored;
}

VaultImportItem::Status VaultImportItem::Status::copies(int count)
{
    return Status {Case::copies, nullptr, count};
}

VaultImportItem::Status VaultImportItem::Status::new_()
{
    return Status {Case::new_, nullptr, 0};
}

VaultImportItem::Status VaultImportItem::Status::same()
{
    return Status {Case::same, nullptr, 0};
}

// `this->status` is the member: the parameter of that name has already been moved from. This
// relies on `status` being declared before `choice`. The default is worked out even when a choice
// is passed, so choices() must never return an empty list.
VaultImportItem::VaultImportItem(QList<VaultRecord> records, Status status, std::optional<Choice> choice)
    : records(std::move(records))
    , status(std::move(status))
    , choice(choice.value_or(choices(this->status.is).front()))
{
}

QList<VaultImportItem::Choice> VaultImportItem::choices() const
{
    return choices(status.is);
}

QList<VaultImportItem::Choice> VaultImportItem::choices(Status::Case status)
{
    switch (status) {
    case Status::Case::changed:
        return {Choice::useFile, Choice::keepMine, Choice::keepBoth};
    case Status::Case::copies:
        return {Choice::oneLogin, Choice::keepAll, Choice::skip};
    case Status::Case::new_:
        return {Choice::add, Choice::skip};
    case Status::Case::same:
        // Skip leads here, so a record already stored is added again only on request.
        return {Choice::skip, Choice::add};
    }
    return {Choice::add};
}
