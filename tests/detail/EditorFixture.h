#pragma once
// Shared pieces of the editor sheets' tests: English unless a test switches, an open vault on the
// real test store whose reloads a test can make fail, typing into an input, and pictures.
#include "app/session/SessionFixture.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "design/tokens/QNColor.h"
#include "design/tokens/QNLook.h"
#include "platform/locking/IdleClock.h"
#include "support/English.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace editortest {

using test::English;
using test::picture;
using test::settle;

// A session with no vault open, for sheets that only read it.
inline VaultSession& closedSession()
{
    static VaultSession session {VaultSession::Hooks {}};
    return session;
}

// Types text into an input key by key, as a person would: each key is an edit.
inline void type(QLineEdit* input, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(input, &press);
    }
}

// The live server, whose next reloads fail while `failures` is above zero.
class FailingServer : public LiveSessionServer {
public:
    int failures = 0;
    QCoro::Task<QList<VaultEntry>> everything(Account account) override
    {
        if (failures > 0) {
            --failures;
            throw VaultError::server(503, QStringLiteral("The server is busy."));
        }
        co_return co_await LiveSessionServer::everything(account);
    }
};

// A new account's vault, open in a session of its own.
struct Opened {
    test::TestStore store;
    std::shared_ptr<FailingServer> server = std::make_shared<FailingServer>();
    std::unique_ptr<VaultSession> session;

    explicit Opened(const QString& email)
    {
        QStandardPaths::setTestModeEnabled(true);
        AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
        VaultSession::Hooks hooks;
        hooks.idle = std::make_shared<MemoryIdleClock>();
        hooks.server = server;
        session = std::make_unique<VaultSession>(hooks);
        session->open(sessiontest::signUp(store, email));
        test::runTask(session->refresh());
    }
    ~Opened() { AppConfig::setArgumentsForTesting(std::nullopt); }

    VaultEntry add(const VaultRecord& record, const QString& space = QStringLiteral("vault"))
    {
        const VaultEntry entry = test::runTask(test::runTask(session->space(space)).save(record));
        test::runTask(session->refresh());
        return entry;
    }
    QList<VaultEntry> titled(const QString& title) const
    {
        QList<VaultEntry> out;
        for (const VaultEntry& e : session->snapshot().entries)
            if (e.record.title == title && !e.trashed)
                out.append(e);
        return out;
    }
};

} // namespace editortest

// Failures print texts as texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
