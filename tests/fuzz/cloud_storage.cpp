// Cloud storage's answers, whatever the account server sends: the first byte picks the answer,
// the rest is its body. The backup answer reads as an object or as none, and its project count
// is a whole number of 1 or more; the usage report's place has only segments of the known spaces,
// each with some bytes, and its texts are made without fault.
#include "core/records/VaultEntry.h"
#include "dashboard/CloudStorage.h"

#include <QCoroTask>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace fuzz_cloud_storage {

void backups(const QByteArray& body)
{
    const CloudStorage::Web web = [body](QNetworkRequest, QByteArray) -> QCoro::Task<std::optional<CloudStorage::Answer>> {
        co_return CloudStorage::Answer {200, body};
    };
    std::optional<QVariantMap> answer;
    auto run = [&]() -> QCoro::Task<void> {
        answer = co_await CloudStorage::fetchGit(QUrl(QStringLiteral("https://vault.example.com")), QStringLiteral("t"), web);
    };
    // Nothing here waits: the answer is there at once.
    if (!run().isReady())
        std::abort();
    if (!answer)
        return;
    if (const std::optional<int> repos = CloudStorage::repos(*answer); repos && *repos < 1)
        std::abort();
}

void usage(const QByteArray& body)
{
    const auto json = nlohmann::ordered_json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (json.is_discarded())
        return;
    const VaultUsage read = VaultUsage::from(json.is_object() && json.contains("usage") ? json["usage"] : json);
    const StoragePlace place = CloudStorage::place(read);
    const QList<CloudStorage::Space> spaces = CloudStorage::spaces();
    for (const StorageSegment& segment : place.segments) {
        if (segment.bytes <= 0 || segment.slot < 0 || segment.slot >= spaces.size()
            || spaces.at(segment.slot).id != segment.id)
            std::abort();
        StorageText::gb(segment.bytes);
        StorageText::exact(segment.bytes);
        StorageText::percent(segment.bytes, place.total.value_or(place.used));
    }
    StorageText::gb(place.used);
    if (place.total)
        StorageText::percent(place.used, *place.total);
    place.free();
}

} // namespace fuzz_cloud_storage

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_cloud_storage;
    if (size < 1)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0)
        backups(body);
    else
        usage(body);
    return 0;
}
