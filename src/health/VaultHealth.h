#pragma once
// The password health checks: the findings over the vault's entries, the security score, the
// fixes worth offering with the points each adds, and a password's strength. All pure: the time,
// the leaked passwords and the two-step directory come in as arguments, so the session may run
// the check on the thread pool.
//
// The score has no unit beyond "percent of own logins without a serious problem"; the weights of
// strength are a rule of thumb, not an entropy estimate, and may change between versions.
#include "core/logins/VaultHealthProblem.h"
#include "health/TwoStep.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <mutex>
#include <optional>

namespace VaultHealth {

// What the check reads off a login's website, kept between runs: the session re-runs the check
// after every refresh, and parsing each website again was a third of the run. It holds the latest
// run's websites in the order of its logins, so the next run, whose logins mostly come in the same
// order, finds each one by comparing a single text rather than hashing it; a website that moved is
// looked up by text. A run over no entries (the session's lock) empties it. One run at a time uses
// it; `check` takes its lock.
struct SiteMemo {
    struct Site {
        std::optional<QString> host;
        // The site key of the host (empty without one). Only a password shared between logins
        // asks for it, so it is worked out on that first ask, not for every website.
        std::optional<QString> hostKey;
        size_t hostHash = 0; // qHash of the host under the global seed
        bool codes = false; // the two-step directory offers one-time codes for the host
    };
    struct Seen {
        QString website;
        Site site;
        bool taken = false; // its site went, by position, to the same place of the next run
    };

    // Only `check` touches these.
    std::mutex m_lock;
    const TwoStep::Directory* m_directory = nullptr;
    QList<Seen> m_sites; // the latest run's websites, one for each of its logins, in their order
};

// The fixed set of very common passwords (lower case), loaded once from the shipped list.
const QSet<QString>& common();
static inline const QString commonResource = QStringLiteral(":/CommonPasswords.txt");

// An own login: not in the Trash, kind login, not shared into the vault by someone else.
bool isOwnLogin(const VaultEntry& entry);

// `now` is seconds since 2001-01-01 UTC; the leaked set holds passwords, compared exactly. A memo
// given is read and brought up to date; the findings are the same with or without one.
QList<Finding> check(const QList<VaultEntry>& entries, const QSet<QString>& leaked, const TwoStep::Directory& twoStep,
    double now, SiteMemo* memo = nullptr);

// 0 to 100; 100 without own logins. Halves round away from zero.
int score(const QList<VaultEntry>& entries, const QList<Finding>& findings);
// For leaked, reused, weak and old, in that order, the problems some finding has.
QList<Fix> fixes(const QList<VaultEntry>& entries, const QList<Finding>& findings);
// Distinct entries over the findings.
int toLookAt(const QList<Finding>& findings);

bool isWeak(const QString& password);
// 0 (empty) to 4.
int strength(const QString& password);
// The word for a strength, clamped to 0 to 4.
QString strengthWord(int strength);

// An expiry text of a card or document as a point in time (seconds since 2001, UTC), or none.
// Arabic-Indic digits read as the digits they are.
std::optional<double> expiry(const QString& text);

// The tidy-up's merge key: the site key (or title), then the lower-case user name, or with no
// user name the password's hash. Wider than the check's duplicate finding, which groups by host
// and user name only.
QString duplicateKey(const VaultRecord& record);

// The site key of a login: the site key of its website's host, else its title in lower case.
QString siteKey(const VaultRecord& record);

} // namespace VaultHealth
