#pragma once
// Hosts reduced to what tells one site from another: the public suffix, the registrable domain
// and the site key under which a few families of domains count as one site.
//
// The public-suffix rules are read once at launch from the bundled list (":/PublicSuffix.dat",
// the published Public Suffix List). They are held behind an immutable shared pointer: a lookup
// takes a reference under the lock and matches outside it, so a later load never gives a lookup
// half of the old rules and half of the new, and no lookup copies the sets.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace VaultDomains {

struct Rules {
    QSet<QString> exact; // plain rules, as written
    QSet<QString> wildcard; // "*.name" rules, held as "name"
    QSet<QString> exception; // "!name" rules, held as "name"
    // Every rule of the list's private section (names owners opened to their own customers, such
    // as github.io), held as written: "name", "*.name" or "!name". The country-site rule of the
    // site key only looks at suffixes of the public (ICANN) section.
    QSet<QString> privateRules;

    bool operator==(const Rules&) const = default;
};

// Reads a rule text in the format of the Public Suffix List. Pure; never fails.
Rules parse(QStringView text);

// Installs the rules read from a file. No path, or a file that cannot be read as UTF-8, leaves
// the installed rules as they were.
void load(const std::optional<QString>& path);
// Installs the rules read from a text, replacing what was installed.
void loadText(QStringView text);
// The list shipped with the application, ":/PublicSuffix.dat".
inline const char* const bundledList = ":/PublicSuffix.dat";

bool isLoaded();
// Tests drop the installed rules with this to reach the fallback; nothing else calls it.
void unloadForTesting();
// The installed rules, or null before the first load.
std::shared_ptr<const Rules> rules();

// The bare lower-case host of a host name or web address, or none.
std::optional<QString> clean(QStringView text);
std::optional<QString> publicSuffix(QStringView host);
std::optional<QString> registrable(QStringView host);
std::optional<QString> siteKey(QStringView host);
bool sameSite(QStringView a, QStringView b);

struct Group {
    QString name;
    QStringList domains; // registrable domains, lower case
};
// The families of domains that count as one site, keyed "=" + name.
const QList<Group>& equivalents();
// Labels whose country sites (the label followed by any public suffix) join the group of that name.
const QSet<QString>& byCountry();
// Second-level labels that the rule-less fallback and the short site rule treat as part of a
// country's suffix ("co" in co.uk).
const QStringList& commonSecondLevels();

} // namespace VaultDomains
