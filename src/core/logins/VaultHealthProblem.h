#pragma once
// What the password health checks find: the eight problems with their titles, advice and
// symbols, a finding (one problem and the entries that have it), and a fix worth offering.
#include "text/RawEnum.h"
#include "core/records/VaultEntry.h"

#include <QList>
#include <QString>

namespace VaultHealth {

enum class Problem { leaked, reused, weak, duplicate, notSecure, expiring, noTwoStep, old };

QString title(Problem problem);
QString advice(Problem problem);
QString symbol(Problem problem);

struct Finding {
    Problem problem = Problem::leaked;
    QList<VaultEntry> entries;

    bool operator==(const Finding&) const = default;
};

struct Fix {
    Problem problem = Problem::leaked;
    int count = 0; // distinct entries that have the problem
    int gain = 0; // score points that fixing all of them would add

    bool operator==(const Fix&) const = default;
};

} // namespace VaultHealth

template <> struct RawCases<VaultHealth::Problem> {
    using P = VaultHealth::Problem;
    static constexpr std::array cases {
        RawCase<P> {P::leaked, u"leaked"},
        RawCase<P> {P::reused, u"reused"},
        RawCase<P> {P::weak, u"weak"},
        RawCase<P> {P::duplicate, u"duplicate"},
        RawCase<P> {P::notSecure, u"notSecure"},
        RawCase<P> {P::expiring, u"expiring"},
        RawCase<P> {P::noTwoStep, u"noTwoStep"},
        RawCase<P> {P::old, u"old"},
    };
};

inline size_t qHash(VaultHealth::Problem problem, size_t seed = 0)
{
    return qHash(int(problem), seed);
}
