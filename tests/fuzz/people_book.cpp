// The book of people, once its sealed file is opened: any plain text reads to people or to none,
// people read write back to the same people, and merging them with others keeps one person per
// address.
#include "detail/PeopleBook.h"

#include <QSet>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto read = PeopleBook::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!read)
        return 0;
    const auto again = PeopleBook::decode(PeopleBook::encode(*read));
    if (!again || again->size() != read->size())
        std::abort();
    const QList<PeopleBook::Person> merged = PeopleBook::merge(*read, {{QString(), QStringLiteral("ann@example.com"), 0}});
    QSet<QString> addresses;
    for (const PeopleBook::Person& person : merged)
        addresses.insert(person.email.toLower());
    if (addresses.size() != merged.size())
        std::abort();
    return 0;
}
