#pragma once
// The fill engine over an in-memory desktop: a scripted front page, a vault that can lock, a clock
// that only moves when a test (or an awaited pause) moves it, and the notices and warnings the
// person would have seen.
#include "MemoryDesktop.h"

#include "core/records/VaultEntry.h"
#include "text/VaultL.h"
#include "design/windows/OffScreen.h"
#include "fill/card/FillPill.h"
#include "fill/engine/FillHelper.h"
#include "platform/SharedSettings.h"
#include "platform/locking/IdleClock.h"

namespace test {

inline const QString ownProgram = QStringLiteral("/usr/bin/quenor-rariv");
// The sign-in page of the mail site most suites fill on.
inline const QUrl mailPage(QStringLiteral("https://mail.example.com/login"));

inline VaultEntry login(const QString& title, const QString& user, const QString& password,
    const QString& website = {}, double updated = 0)
{
    VaultEntry entry;
    entry.id = QUuid::createUuid();
    entry.space = QStringLiteral("vault");
    QList<VaultRecord::Field> fields {{QStringLiteral("Username"), user}, {QStringLiteral("Password"), password, true}};
    if (!website.isEmpty())
        fields.append({QStringLiteral("Website"), website});
    entry.record = VaultRecord(VaultRecord::Kind::login, title, fields);
    entry.updated = updated;
    return entry;
}

// Ann's login on the mail site.
inline const VaultEntry mail
    = login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw!"), QStringLiteral("mail.example.com"));

struct FillDesk : MemoryDesktop {
    TestClock clock {0, 100}; // the engine's
    bool open = true;
    QList<VaultEntry> entries;
    std::optional<QUrl> page;
    QStringList notices, warnings;
    MemorySettingsStore settings;
    std::shared_ptr<MemoryIdleClock> idle = std::make_shared<MemoryIdleClock>();
    std::function<void()> onPause; // after each awaited pause
    std::unique_ptr<FillHelper> engine;

    // `adjust` changes the engine's services before the engine is made.
    explicit FillDesk(const std::function<void(FillHelper::Services&)>& adjust = {})
    {
        VaultL::setArabicForTesting(false);
        OffScreen::setOn(true);
        FillHelper::Services s;
        s.fields = std::make_shared<PageFields>(fields->services());
        s.clock = clock;
        s.idle = idle;
        s.sleep = [this](int ms) -> QCoro::Task<void> {
            clock.advance(ms / 1000.0);
            fieldsClock.advance(ms / 1000.0);
            if (onPause)
                onPause();
            co_return;
        };
        s.currentPage = [this]() -> QCoro::Task<std::optional<QUrl>> {
            const std::optional<QUrl> shown = page;
            co_return shown;
        };
        s.settings = &settings;
        s.unlocked = [this] { return open; };
        s.entries = [this] { return entries; };
        s.incoming = [] { return QList<VaultEntry> {}; };
        s.notice = [this](const QString& text, const QString&) { notices.append(text); };
        s.warn = [this](const QString& text) { warnings.append(text); };
        s.ownProgram = ownProgram;
        if (adjust)
            adjust(s);
        engine = std::make_unique<FillHelper>(std::move(s));
    }
    ~FillDesk()
    {
        engine.reset();
        OffScreen::setOn(false);
        VaultL::setArabicForTesting(std::nullopt);
    }

    FillPill& card() { return engine->pill(); }

    void await(QCoro::Task<void> task)
    {
        bool done = false;
        auto body = [&]() -> QCoro::Task<void> {
            co_await std::move(task);
            done = true;
        };
        auto started = body();
        EXPECT_TRUE(done) << "the in-memory desktop answers at once";
    }
    // One tick after `seconds` more on the clock.
    void tick(double seconds = 0)
    {
        clock.advance(seconds);
        await(engine->look());
    }
    // A hair over the steady time: the clock's sums are binary fractions, and 100.2 + 0.1 falls
    // short of 100.3.
    static constexpr double steadyTime = FillGuard::steadyFocus + 1e-6;
    // The focus held long enough: two ticks that far apart.
    void steady()
    {
        tick();
        tick(steadyTime);
    }

    // Lines typed as characters, joined.
    QString typed() const
    {
        QString out;
        for (const QString& line : input->sent)
            if (line.startsWith(QLatin1String("char ")))
                out += line.mid(5);
        return out;
    }
};

// A browser in front with a sign-in page: a user box and a password box.
struct SignInDesk : FillDesk {
    Program browser = program(42, firefox, QStringLiteral("Firefox"));
    AxElement web = document(42, browser.window, QStringLiteral("https://mail.example.com/login"));
    AxElement user = node(AxRole::entry, 42, web, QRect(100, 200, 300, 30), AxState::focusable);
    AxElement password = node(AxRole::passwordText, 42, web, QRect(100, 250, 300, 30), AxState::focusable);

    explicit SignInDesk(const std::function<void(FillHelper::Services&)>& adjust = {})
        : FillDesk(adjust)
    {
        page = QUrl(QStringLiteral("https://mail.example.com/login"));
        access->node(user).info.name = QStringLiteral("Email or username");
    }
};

} // namespace test
