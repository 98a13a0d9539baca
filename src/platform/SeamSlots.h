#pragma once
// A seam struct (the slots a folder's neighbours fill) names its members once, right after the
// fields: RARIV_SLOTS(first, second, …), every data member in the order declared, slots and the
// few plain values beside them alike. The application's wiring test walks these lists after the
// real install sequence: an empty slot fails it unless the test's short reviewed list allows it,
// and a member missing from the list fails it too (the listed members must cover the struct's
// whole size), so a slot added later is checked without anyone editing the test.
#include <string_view>
#include <tuple>

#define RARIV_SLOTS(...)                                                                                               \
    auto slotMembers()                                                                                                 \
    {                                                                                                                  \
        return std::tie(__VA_ARGS__);                                                                                  \
    }                                                                                                                  \
    static constexpr std::string_view slotNames()                                                                      \
    {                                                                                                                  \
        return #__VA_ARGS__;                                                                                           \
    }
