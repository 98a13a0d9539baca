#pragma once
// The one-time codes an assistant app expects and passes on. A wait says that a code is due for a
// site (its registrable domain) and what it is for; a code that arrives, given as it is or found
// in a message's text, is filed under the newest open wait of the same app whose site is the
// code's site or its sender's domain, at most one code per wait. Waits and their codes end after
// the lifetime (300 seconds unless set), when taken, cancelled or replaced, and all of them when
// the vault locks. Apps are known by their identifier (two of the maker's tools share one shown
// name), so no app's code ever reaches another app's wait. Memory only. Main thread.
#include "bridge/commands/agent/VaultAction.h"
#include "platform/Clock.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class VaultCodeInbox {
public:
    enum class Source { email, sms, typed };

    struct Waiting {
        QString id; // a random UUID, lower case, without braces
        QString site; // registrable domain
        VaultAction::Purpose purpose = VaultAction::Purpose::signIn;
        QString app; // the app's identifier: the key of "belongs to" and of matching
        QString appName; // as the person knows it, for texts
        double until = 0;
        bool operator==(const Waiting&) const = default;
    };

    struct Code {
        QString code; // 4 to 8 digits, no blanks or hyphens
        Source source = Source::email;
        QString sender;
        double at = 0;
        bool operator==(const Code&) const = default;
    };

    explicit VaultCodeInbox(double lifetime = 300, Clock clock = {});

    // Opens a wait, replacing the same app's wait for the same site (and its code); none when no
    // site can be read.
    std::optional<Waiting> wait(const QString& site, VaultAction::Purpose purpose, const QString& app,
        const QString& appName = {});
    // Files a code: the given one cleaned, else the one found in `text`. With a wait id, under that
    // wait; otherwise under the newest wait whose site is `site` or the sender's domain, among the
    // waits of `app` when given. Answers the wait it was filed under, or none when it was dropped.
    std::optional<Waiting> arrived(const std::optional<QString>& code, const std::optional<QString>& text,
        Source source, const QString& sender = {}, const std::optional<QString>& site = {},
        const std::optional<QString>& waitID = {}, const std::optional<QString>& app = {});
    std::optional<Waiting> waiting(const QString& id);
    bool hasCode(const QString& id);
    // The wait's code, ending the wait; none (and the wait stays) when no code came yet.
    std::optional<Code> take(const QString& id);
    void cancel(const QString& id);
    // Soonest to end first.
    QList<Waiting> allWaiting();
    void forgetAll();

    double lifetime() const { return m_lifetime; }
    // Applies to waits opened afterwards.
    void setLifetime(double seconds) { m_lifetime = seconds; }

    // Blanks and hyphens removed; 4 to 8 digits, else none.
    static std::optional<QString> clean(const std::optional<QString>& code);
    // The code in a message: candidates that are not amounts, decimals, parts of longer numbers or
    // years, the one nearest a code word ("code", "otp", "pin", "رمز", …), or the only one when no
    // such word occurs; none when unclear.
    static std::optional<QString> extract(const QString& text);
    // The domain after the last "@" of a sender, angle brackets and blanks trimmed.
    static std::optional<QString> domain(const QString& sender);

private:
    double now() const;
    void sweep();
    void remove(const QString& id);

    QHash<QString, Waiting> m_waiting;
    QHash<QString, Code> m_codes;
    Clock m_clock;
    double m_lifetime;
};

template <> struct RawCases<VaultCodeInbox::Source> {
    using S = VaultCodeInbox::Source;
    static constexpr std::array cases {
        RawCase<S> {S::email, u"email"},
        RawCase<S> {S::sms, u"sms"},
        RawCase<S> {S::typed, u"typed"},
    };
};
