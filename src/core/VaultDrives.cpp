#include "core/VaultDrives.h"

namespace DriveProviders {

QString name(DriveProvider provider)
{
    switch (provider) {
    case DriveProvider::google:
        return QStringLiteral("Google Drive");
    case DriveProvider::microsoft:
        return QStringLiteral("OneDrive");
    case DriveProvider::dropbox:
        return QStringLiteral("Dropbox");
    }
    return {};
}

QString readScope(DriveProvider provider)
{
    switch (provider) {
    case DriveProvider::google:
        return QStringLiteral("https://www.googleapis.com/auth/drive.readonly");
    case DriveProvider::microsoft:
        return QStringLiteral("Files.Read.All");
    case DriveProvider::dropbox:
        return QStringLiteral("files.content.read");
    }
    return {};
}

} // namespace DriveProviders

DriveError::DriveError(Case kind, DriveProvider provider, QString detail)
    : m_case(kind)
    , m_provider(provider)
    , m_detail(std::move(detail))
    , m_what(description().toStdString())
{ }

QString DriveError::description() const
{
    const QString name = DriveProviders::name(m_provider);
    switch (m_case) {
    case Case::notSignedIn:
        return QStringLiteral("Quenor Rariv isn't signed in to ") + name
            + QStringLiteral(". Sign in from Quenor Rariv: Settings, Apps and tools, Drives.");
    case Case::notSetUp:
        return QStringLiteral("This copy of Quenor Rariv can't sign in to ") + name + QStringLiteral(" yet.");
    case Case::refused:
        return name + QStringLiteral(" refused the sign-in.")
            + (m_detail.isEmpty() ? QString() : QLatin1Char(' ') + m_detail);
    case Case::unreachable:
        return name + QStringLiteral(" can't be reached.");
    }
    return {};
}

QCoro::Task<DriveToken> NoDrives::token(DriveProvider provider, std::optional<QString>, double)
{
    throw DriveError(DriveError::Case::notSetUp, provider);
    co_return DriveToken {};
}
