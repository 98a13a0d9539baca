#pragma once
// Emergency access between this account and another holder of a vault. The same record serves
// both sides: in the owner's list ("mine") `person` is the one trusted; in the trusted person's
// list ("theirs") it is the owner. The server runs the waiting period; this only mirrors it.
#include "text/RawEnum.h"
#include "core/records/VaultEntry.h"

#include <QList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct VaultTrust {
    enum class State { trusted, asked, refused, ready };

    VaultPerson person;
    int days = 0; // the waiting period the owner chose, in whole days
    State state = State::trusted;
    std::optional<double> opens; // seconds since 2001; set once access was asked for

    // One element of a "trusts" list: none unless "person" reads as a person, "days" is an integer
    // and "state" is exactly one of the four raw values. A text "opens" that is no time stamp
    // reads as the current time; any other "opens" as none.
    static std::optional<VaultTrust> read(const nlohmann::ordered_json& object);

    bool operator==(const VaultTrust&) const = default;
};

// Both lists of a "trusts" answer, each in the server's order.
struct VaultTrusts {
    QList<VaultTrust> mine; // the people this account trusts
    QList<VaultTrust> theirs; // the owners who trust this account

    bool operator==(const VaultTrusts&) const = default;
};

template <> struct RawCases<VaultTrust::State> {
    using S = VaultTrust::State;
    static constexpr std::array cases {RawCase<S> {S::trusted, u"trusted"}, RawCase<S> {S::asked, u"asked"},
        RawCase<S> {S::refused, u"refused"}, RawCase<S> {S::ready, u"ready"}};
};
