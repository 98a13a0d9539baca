#pragma once
// What can go wrong with a drive sign-in or a token. `description` is English (the bridge's error
// reply to the maker's apps); `shown` is the text for the person in the interface language.
#include "core/drives/DriveProvider.h"

#include <QString>
#include <exception>
#include <string>

class DriveError : public std::exception {
public:
    enum class Case { notSignedIn, notSetUp, notReadOnly, refused, unreachable };
    // `reason` (refused only): the English and Arabic of a reason Rariv gives; a provider's own
    // reason is the same text twice.
    DriveError(Case kind, DriveProvider provider, QString reason = {}, QString reasonAr = {});

    static DriveError refusedWith(DriveProvider provider, const QString& en, const QString& ar)
    {
        return DriveError(Case::refused, provider, en, ar);
    }

    Case kind() const { return m_case; }
    DriveProvider provider() const { return m_provider; }
    const QString& reason() const { return m_reason; }
    QString description() const;
    QString shown() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const DriveError& other) const
    {
        return m_case == other.m_case && m_provider == other.m_provider && m_reason == other.m_reason;
    }

private:
    QString text(bool arabic) const;

    Case m_case;
    DriveProvider m_provider;
    QString m_reason;
    QString m_reasonAr;
    std::string m_what;
};
