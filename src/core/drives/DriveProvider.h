#pragma once
// The three cloud drives Rariv keeps read-only sign-ins to, for the maker's sibling apps, and the
// rule that decides whether the scopes a provider granted are read-only. Plain values, no state.
#include "text/RawEnum.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

// Coded by its raw value in JSON and in keys; allCases is also the order sign-ins are listed in.
enum class DriveProvider { google, microsoft, dropbox };

template <> struct RawCases<DriveProvider> {
    static constexpr std::array cases {RawCase<DriveProvider> {DriveProvider::google, u"google"},
        RawCase<DriveProvider> {DriveProvider::microsoft, u"microsoft"},
        RawCase<DriveProvider> {DriveProvider::dropbox, u"dropbox"}};
};

namespace DriveProviders {

QString name(DriveProvider provider); // "Google Drive", "OneDrive", "Dropbox"
QString brand(DriveProvider provider); // "Google", "Microsoft", "Dropbox"
// The scope reported beside each access token the bridge hands out.
QString readScope(DriveProvider provider);
// The `scope` of the authorize request.
QString signInScope(DriveProvider provider);
// The scopes a grant may hold and still count as read-only.
QSet<QString> allowedScopes(DriveProvider provider);
// Added to the authorize request after the standard parameters, sorted by name.
QList<std::pair<QString, QString>> extraParameters(DriveProvider provider);

// Whether the scope text a token endpoint returned is read-only. No scope at all counts as
// read-only (the provider granted what was asked); a scope text with no pieces does not.
bool isReadOnly(DriveProvider provider, const std::optional<QString>& scope);

} // namespace DriveProviders
