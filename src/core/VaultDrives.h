#pragma once
// Read-only sign-ins to a person's cloud drives, as the bridge reaches them: the providers, their
// errors, a token, and the interface of the store of sign-ins. Until the drive sign-ins are built
// the store signs in to nothing (NoDrives), so every provider reads as not set up.
#include "core/RawEnum.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>
#include <string>

enum class DriveProvider { google, microsoft, dropbox };

template <> struct RawCases<DriveProvider> {
    static constexpr std::array cases {RawCase<DriveProvider> {DriveProvider::google, u"google"},
        RawCase<DriveProvider> {DriveProvider::microsoft, u"microsoft"},
        RawCase<DriveProvider> {DriveProvider::dropbox, u"dropbox"}};
};

namespace DriveProviders {
QString name(DriveProvider provider); // "Google Drive", "OneDrive", "Dropbox"
QString readScope(DriveProvider provider);
} // namespace DriveProviders

class DriveError : public std::exception {
public:
    enum class Case { notSignedIn, notSetUp, refused, unreachable };
    DriveError(Case kind, DriveProvider provider, QString detail = {});

    Case kind() const { return m_case; }
    DriveProvider provider() const { return m_provider; }
    // The English sentence; also what goes to other programs over the bridge.
    QString description() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Case m_case;
    DriveProvider m_provider;
    QString m_detail;
    std::string m_what;
};

struct DriveToken {
    QString access;
    double expires = 0; // seconds since 2001-01-01 UTC
};

class VaultDrives {
public:
    virtual ~VaultDrives() = default;
    // Whether this copy has a client identifier for the provider.
    virtual bool canSignIn(DriveProvider provider) const = 0;
    // Whether a sign-in is kept for the account (trimmed, lower-cased), or any when none is given.
    virtual bool hasSignIn(DriveProvider provider, const std::optional<QString>& account) const = 0;
    // A token, renewed when it ends within two minutes. Throws DriveError.
    virtual QCoro::Task<DriveToken> token(DriveProvider provider, std::optional<QString> account, double now) = 0;
};

// Signs in to nothing: every provider is not set up.
class NoDrives : public VaultDrives {
public:
    bool canSignIn(DriveProvider) const override { return false; }
    bool hasSignIn(DriveProvider, const std::optional<QString>&) const override { return false; }
    QCoro::Task<DriveToken> token(DriveProvider provider, std::optional<QString> account, double now) override;
};
