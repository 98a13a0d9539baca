#pragma once
// The private folder for what the bridge hands to callers outside its one JSON reply (a file's
// decrypted content): `base` (0700, ours, not a link) holds one 0700 folder per hand-out, named by
// a random UUID, with the 0600 file inside. A hand-out lives `lifetime` seconds, and no longer than
// the vault stays open or the process runs: the default base lies in the process's own private
// temporary folder, which a normal end removes and the next start clears after a kill or a crash.
// Main thread.
#include <QDateTime>
#include <QString>
#include <stdexcept>

class QObject;

class VaultHandout {
public:
    class Problem : public std::runtime_error {
    public:
        explicit Problem(const QString& text);
        QString text() const { return QString::fromUtf8(what()); }
    };
    static QString noFolder() { return QStringLiteral("Couldn't make a private folder for the file."); }
    static QString notProtected() { return QStringLiteral("Couldn't protect the unlocked file."); }

    // The default base is "handout" in the process's private temporary folder, never a shared /tmp.
    static QString defaultBase();

    explicit VaultHandout(QString base = defaultBase(), double lifetime = 120);

    const QString& base() const { return m_base; }
    double lifetime() const { return m_lifetime; }

    // A new private folder for one hand-out. Throws Problem.
    QString newFolder();
    // Makes a handed-out file 0600 and checks it is a regular file of ours; removes it and throws
    // Problem otherwise.
    void seal(const QString& file);
    // Removes the folder after `after` seconds (the lifetime when negative), only when it lies
    // directly in `base`. The timer lives as long as `context`.
    void removeLater(const QString& folder, QObject* context, double after = -1);
    // Removes hand-outs older than the lifetime.
    void sweep(const QDateTime& now);
    // Removes every hand-out at once (the vault locks, the application quits).
    void clear();

private:
    void makePrivate(const QString& folder);

    QString m_base;
    double m_lifetime;
};
