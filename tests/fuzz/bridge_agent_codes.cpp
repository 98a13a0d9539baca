// "code-arrived" from an app of the maker's: its first argument is JSON that the app wrote, with
// the code, the message around it, the sender, the site and where it came from. Whatever it holds,
// the family answers exactly once, a code never comes back in the answer, and a code only reaches
// the wait of the app that passes it on.
#include "FuzzIni.h"
#include "core/records/VaultJson.h"
#include "bridge/commands/agent/AgentBridge.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz_bridge_agent_codes {

// Every text anywhere in an answer.
void texts(const VaultJson::Json& json, QStringList& out)
{
    if (json.is_string())
        out.append(QString::fromStdString(json.get<std::string>()));
    if (json.is_structured()) {
        for (const auto& item : json)
            texts(item, out);
    }
}

} // namespace fuzz_bridge_agent_codes

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_bridge_agent_codes;
    // The family reads its setting from the application's settings, kept in the fuzz folder.
    static const bool settings = (qputenv("XDG_CONFIG_HOME", QFile::encodeName(fuzzFolder())), true);
    (void)settings;
    if (size == 0)
        return 0;
    // The first byte: whose wait there is, and whether the request runs under allowAll.
    const bool allowAll = data[0] & 1;
    const bool ownWait = data[0] & 2;
    const QString message = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    AgentHooks hooks;
    hooks.clock = TestClock(800000000);
    AgentBridge agent(hooks);
    const AgentBridge::Caller caller {QStringLiteral("com.quenor.ostrim"), QStringLiteral("Quenor Ostrim")};
    const AgentBridge::Caller other {QStringLiteral("com.quenor.other"), QStringLiteral("Other")};
    int waits = 0;
    agent.handle(QStringLiteral("code-wait"), {QStringLiteral("bank.example"), QStringLiteral("sign-in")},
        ownWait ? caller : other, true, [&waits](const VaultJson::Json&) { ++waits; });
    if (waits != 1)
        std::abort();

    int answers = 0;
    VaultJson::Json answer;
    agent.handle(QStringLiteral("code-arrived"), {message}, caller, allowAll, [&](const VaultJson::Json& json) {
        ++answers;
        answer = json;
    });
    if (answers != 1)
        std::abort();
    QStringList said;
    texts(answer, said);
    const auto parsed = VaultJson::Json::parse(message.toStdString(), nullptr, false);
    if (parsed.is_object() && parsed.contains("code") && parsed["code"].is_string()) {
        const QString code = QString::fromStdString(parsed["code"].get<std::string>()).trimmed();
        if (code.size() >= 4 && said.contains(code) && code != QStringLiteral("bank.example"))
            std::abort();
    }
    // Another app's wait is never matched unless every app may pass codes on (the demonstration).
    if (!ownWait && !allowAll && said.contains(QStringLiteral("matched")))
        std::abort();
    return 0;
}
