/*
 * Turns one server object into a VaultTrust, taking the required members in turn and giving none
 * at the first that is missing or doesn't fit, so a caller gets either a complete trust or
 * nothing.
 */
#include "core/account/VaultTrust.h"

#include "core/account/AnswerJson.h"
#include "core/account/VaultSpace.h"

#include <climits>

namespace {

// An integer that fits an int; a count beyond that is no waiting period any owner chose.
std::optional<int> smallInteger(const nlohmann::ordered_json* value)
{
    if (!value)
        return std::nullopt;
    // The unsigned test comes first because the JSON library's is_number_integer() holds for
    // unsigned numbers too: 2^64 - 1 read as a signed 64-bit value would come out as -1 and pass
    // the range check.
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        return n > std::uint64_t(INT_MAX) ? std::nullopt : std::optional<int>(int(n));
    }
    if (value->is_number_integer()) {
        const auto n = value->get<std::int64_t>();
        return n < INT_MIN || n > INT_MAX ? std::nullopt : std::optional<int>(int(n));
    }
    return std::nullopt;
}

} // namespace

std::optional<VaultTrust> VaultTrust::read(const nlohmann::ordered_json& object)
{
    const auto person = VaultPerson::from(AnswerJson::member(object, "person"));
    if (!person)
        return std::nullopt;
    const auto days = smallInteger(AnswerJson::member(object, "days"));
    if (!days)
        return std::nullopt;
    const auto stateText = AnswerJson::text(object, "state");
    const auto state = stateText ? fromRaw<State>(*stateText) : std::nullopt;
    if (!state)
        return std::nullopt;
    VaultTrust trust {*person, *days, *state, std::nullopt};
    if (const auto* opens = AnswerJson::member(object, "opens"); opens && opens->is_string())
        trust.opens = VaultSpace::date(opens);
    return trust;
}
