// The sibling apps' deliveries of the seeding: each delivery plays one of the maker's apps through
// the whole connect exchange (its link, the first account's grant, the sealed reply) with a grant
// kept only in memory, then stores its file in the app's own space as that app.
#include "demo/DemoRun.h"

#include "core/account/VaultConnectRequest.h"
#include "siblings/connect/GrantStore.h"
#include "siblings/connect/VaultDestination.h"

#include <array>

namespace VaultDemo {

namespace {

struct Delivery {
    const char* app;
    const char* file;
    qint64 bytes;
};

constexpr std::array deliveries {
    Delivery {"kadle", "Desktop tidy-up, 4 Nov.zip", 5200000},
    Delivery {"kadle", "Downloads tidy-up, 28 Oct.zip", 3100000},
    Delivery {"drisk", "quenor-site, Git backup.bundle", 7400000},
};

} // namespace

QCoro::Task<void> deliverSiblingFiles(Run& run)
{
    for (const Delivery& delivery : deliveries) {
        const QString app = QString::fromUtf8(delivery.app);
        const QString replyScheme = QStringLiteral("quenor-") + app;
        // A new destination and store for each delivery: each runs the exchange from the start.
        const std::shared_ptr<GrantStore> store = std::make_shared<MemoryGrantStore>();
        const std::shared_ptr<VaultDestination> destination = co_await VaultDestination::make(app, replyScheme, store);
        const std::optional<VaultConnectRequest> request = VaultConnectRequest::fromLink(destination->connectLink());
        if (!request)
            continue;
        const QUrl reply = co_await run.account->grant(*request);
        // A reply that does not connect shows as the save's own failure below.
        const bool handled = co_await destination->handle(reply);
        Q_UNUSED(handled);
        const QString file = temporaryFile(QString::fromUtf8(delivery.file), delivery.bytes);
        const std::optional<QString> noTitle;
        const QString noNotes;
        const VaultEntry saved = co_await destination->save(file, noTitle, noNotes);
        Q_UNUSED(saved);
    }
}

} // namespace VaultDemo
