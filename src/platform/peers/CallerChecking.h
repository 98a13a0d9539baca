#pragma once
// Which of a given set of installed programs a peer process is. Linux has no code signatures, so
// a program is known by where the system installed it: the program of an application's
// "<identifier>.desktop" file (or, for a command-line tool, the named program on the PATH), with
// both files owned by root and writable by nobody else (XdgAppHandlers::systemOwned). A tampered
// peer (traced, or started with a loader variable such as LD_PRELOAD), or one running code from a
// file the system did not install, is never known.
#include "platform/apps/AppHandlers.h"
#include "platform/peers/PeerProcess.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class CallerChecking {
public:
    struct Candidate {
        QString identifier; // "com.quenor.pellan"
        QString tool; // a command-line tool's program name, without a desktop file; empty for apps
    };
    virtual ~CallerChecking() = default;
    // The first candidate, in the given order, whose program the peer runs; none otherwise.
    virtual std::optional<QString> identify(const PeerProcess& peer, const QList<Candidate>& candidates) const = 0;
    // Whether identify looks at the files a peer running `program` runs code from; a peer read
    // without them is then read whole first.
    virtual bool readsCode(const QString& program) const
    {
        Q_UNUSED(program);
        return true;
    }
};

class DesktopCallerCheck : public CallerChecking {
public:
    // `admitUnowned` lets programs that are not installed by the system pass (our own test
    // builds, on the local test store with --allow-test-apps); the tampering test still holds.
    explicit DesktopCallerCheck(
        XdgAppHandlers::Dirs dirs = XdgAppHandlers::Dirs::fromEnvironment(), bool admitUnowned = false);

    std::optional<QString> identify(const PeerProcess& peer, const QList<Candidate>& candidates) const override;
    // Only for a program it trusts: any other peer is no one it knows, whatever it runs.
    bool readsCode(const QString& program) const override { return !program.isEmpty() && trusted(program); }

    // The real path of the program a candidate runs; empty when there is none.
    QString programOf(const Candidate& candidate) const;

private:
    bool trusted(const QString& path) const;
    XdgAppHandlers m_handlers;
    XdgAppHandlers::Dirs m_dirs;
    bool m_admitUnowned;
};

// A table of programs for tests and the demonstration run: real path → identifier.
class MemoryCallerCheck : public CallerChecking {
public:
    void add(const QString& program, const QString& identifier) { m_programs.insert(program, identifier); }
    std::optional<QString> identify(const PeerProcess& peer, const QList<Candidate>& candidates) const override;

private:
    QHash<QString, QString> m_programs;
};
