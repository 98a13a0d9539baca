#pragma once
// The website of a login: reading it as a web address, its host and site, the logins that belong
// to a page and the order they are offered in, the key of an account, the change-password page.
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

} // namespace VaultSites
