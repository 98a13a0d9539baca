// The drive providers' answers to a sign-in and to a token renewal, whatever they send: the first
// byte picks the provider; the rest is the answers in the order they are asked (the code exchange,
// Microsoft's narrowing renewal, who signed in, then one more renewal), split at each 0x1e byte,
// each a status byte then its body. Signing in either fails with a DriveError or keeps a sign-in
// that reads back as kept; a token handed out is never empty and never outlives an hour.
#include "core/drives/VaultDrives.h"

#include <QCoroTask>
#include <cstdlib>

namespace fuzz_drive_answers {

class ScriptedWeb : public DriveWeb {
public:
    explicit ScriptedWeb(QList<QByteArray> answers)
        : m_answers(std::move(answers))
    {
    }
    QCoro::Task<DriveResponse> send(DriveRequest) override
    {
        if (m_answers.isEmpty())
            throw Failed("no more answers");
        const QByteArray answer = m_answers.takeFirst();
        static constexpr int statuses[] = {200, 200, 200, 200, 400, 401, 500, 0};
        if (answer.isEmpty())
            throw Failed("no answer");
        co_return DriveResponse {answer.mid(1), statuses[quint8(answer.at(0)) % 8]};
    }

private:
    QList<QByteArray> m_answers;
};

DriveConfig scriptedConfig()
{
    DriveConfig config;
    for (DriveProvider provider : allCases<DriveProvider>()) {
        const QString base = QStringLiteral("https://drive.example.com/") + rawValue(provider) + u'/';
        config.apps[provider] = DriveApp {QStringLiteral("client"), std::nullopt, QUrl(base + "authorize"),
            QUrl(base + "token"), QUrl(base + "identify")};
    }
    return config;
}

template <typename T> std::optional<T> settled(QCoro::Task<T> task)
{
    std::optional<T> value;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            value = co_await std::move(task);
        } catch (const DriveError&) {
        }
    };
    // Nothing here waits: the scripted web and the memory store answer at once.
    if (!run().isReady())
        std::abort();
    return value;
}

} // namespace fuzz_drive_answers

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_drive_answers;
    if (size < 1)
        return 0;
    const QList<DriveProvider> providers = allCases<DriveProvider>();
    const DriveProvider provider = providers.at(data[0] % providers.size());
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    auto store = std::make_shared<MemoryDriveStore>();
    VaultDrives drives(scriptedConfig(), store, std::make_shared<ScriptedWeb>(rest.split('\x1e')));
    const double now = 800000000;
    const std::optional<DriveSignIn> signIn = settled(drives.finish(drives.begin(provider), QStringLiteral("c0de"), now));
    if (!signIn)
        return 0;
    if (signIn->refresh.isEmpty() || store->loadAll() != QList<DriveSignIn> {*signIn})
        std::abort();
    const std::optional<DriveSignIn> again = DriveSignIn::read(signIn->json());
    if (!again || !(*again == *signIn))
        std::abort();
    for (const double at : {now, now + 4000}) {
        const std::optional<DriveToken> token = settled(drives.token(*signIn, at));
        if (token && (token->access.isEmpty() || token->expires > at + 3600))
            std::abort();
    }
    return 0;
}
