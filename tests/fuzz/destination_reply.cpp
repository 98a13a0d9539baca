// Reply links as any local program may open them on an app's reply scheme: the destination reads
// each one against a pending link without crashing, and nothing that was not sealed to its key
// ever connects it.
#include "siblings/connect/GrantStore.h"
#include "siblings/connect/VaultDestination.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdlib>

namespace {

template <typename T> T finish(QCoro::Task<T> task)
{
    // The memory store never waits, so the task is done once the event loop has had one turn.
    std::optional<T> value;
    auto runner = [&]() -> QCoro::Task<void> { value.emplace(co_await std::move(task)); };
    auto started = runner();
    while (!value)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::move(*value);
}

VaultDestination& destination()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const std::shared_ptr<VaultDestination> made = finish(VaultDestination::make(
        QStringLiteral("pellan"), QStringLiteral("quenor-pellan"), std::make_shared<MemoryGrantStore>()));
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VaultDestination& pellan = destination();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& link : {text, QStringLiteral("quenor-pellan://vault?") + text,
             QStringLiteral("quenor-pellan://vault?grant=") + text}) {
        pellan.connectLink();
        if (finish(pellan.handle(QUrl(link))) || pellan.isConnected())
            std::abort();
    }
    return 0;
}
