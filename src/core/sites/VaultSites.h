#pragma once
// The website of a login: reading it as a web address, its host and site, the logins that belong
// to a page and the order they are offered in, the key of an account, the change-password page.
#include "core/records/VaultEntry.h"
#include "core/records/VaultRecord.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace VaultSites {

// The website text as an absolute web address ("https://" put in front when it names no scheme),
// or none when it does not parse or its host has no ".".
std::optional<QUrl> url(QStringView website);
// Its lower-case host without one leading "www.".
std::optional<QString> host(QStringView website);
// The short site of its host: the last two labels, or three under a common second level of a
// two-letter country ("shop.co.uk"). Reads no public-suffix rules; for grouping and titles only,
// never for deciding which logins belong to a page (that takes the registrable domain).
std::optional<QString> site(QStringView website);
// The same short site of a host as host() gives it, for callers that already hold the host.
QString siteOfHost(const QString& host);

// How near a login's website is to a page: 0 the same host, 1 the same registrable domain,
// 2 the same site key (one family of domains). Lower is nearer.
struct Page {
    QString host; // lower case, without a leading "www."
    QString domain; // its registrable domain
    QString key; // its site key

    static std::optional<Page> of(const QUrl& address);
};
std::optional<int> closeness(QStringView website, const Page& page);

// The logins (not in the Trash) that belong to a page, nearest first, then favourites, then the
// most recently updated; ties keep the given order. Logins are matched by registrable domain, so
// a login of one tenant of a shared host ("alice.github.io") is never offered to another.
QList<VaultEntry> matches(const QList<VaultEntry>& entries, const QUrl& page);

// The account a login stands for: its host (or lower-cased title), "|", its lower-cased user name.
QString loginKey(const VaultRecord& record);

// "https://<host>/.well-known/change-password" of the record's website, or none.
std::optional<QUrl> changePasswordPage(const VaultRecord& record);

// A copy of the record with a new password in its first "Password" field; a replaced value that
// was not empty and differs goes to the front of the history. Without such a field the copy is
// unchanged. `at` is seconds since 2001-01-01 UTC.
VaultRecord withPassword(const VaultRecord& record, const QString& password, double at);
VaultRecord withPassword(const VaultRecord& record, const QString& password);

} // namespace VaultSites
