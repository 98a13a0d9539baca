#pragma once
// The vault core's error: a small set of cases that carry what the person needs to be told.
#include <QFileDevice>
#include <QString>
#include <exception>
#include <string>
#include <system_error>

class VaultError : public std::exception {
public:
    enum class Case { server, unreachable, damaged, notConnected, offline, locked, unsupported };

    static VaultError server(int status, const QString& message);
    static VaultError unreachable(const QString& detail);
    static VaultError damaged();
    static VaultError notConnected();
    static VaultError offline();
    static VaultError locked();
    // Account settings outside what this app can work with (key-derivation rounds out of range):
    // not damage, so the person is not told the account was tampered with.
    static VaultError unsupported();
    // A file this computer could not write or read, in this app's own words: Qt's own error texts
    // are English whatever the interface's language.
    static VaultError fileFailed(QFileDevice::FileError error);

    Case kind() const { return m_case; }
    int status() const { return m_status; } // server only
    QString message() const { return m_text; } // server: the message; unreachable: the detail

    // The English text; also what goes to other programs over the bridge.
    QString description() const;
    // The text in the interface's language.
    QString shown() const;

    const char* what() const noexcept override;

    // One line about any failure, as the detail of `unreachable`: the error's domain, a space,
    // its code in decimal, a comma and a space, and its text ("QNetworkReply 3, Host not found").
    static QString describe(const QString& domain, qint64 code, const QString& text);
    static QString describe(const std::error_code& error);
    // A system_error by its category and code; a VaultError by its case; anything else as
    // "std::exception 0, " and its what().
    static QString describe(const std::exception& error);

    bool operator==(const VaultError& other) const
    {
        return m_case == other.m_case && m_status == other.m_status && m_text == other.m_text;
    }

private:
    VaultError(Case c, int status, QString text);

    Case m_case;
    int m_status = 0;
    QString m_text;
    std::string m_what;
};
