#pragma once
// One step that an assistant app (Quenor Ostrim) wants to take for the person in a web page, as
// the app describes it: what for, on which site, how much, to whom, from which account and why.
// Checking cleans every field (control characters become spaces, lengths are capped) and reads
// the site as its registrable domain, so one tenant of a shared host (a github.io page) is never
// the same site as another. The fingerprint ties a Yes to exactly this step: it covers purpose,
// site, amount, currency, payee (any case) and account (any spacing), never the wording of the
// reason. Plain values; main thread or any.
#include "text/RawEnum.h"

#include <QString>
#include <QStringList>
#include <optional>

struct VaultAction {
    enum class Purpose { signIn, newPayee, payment, cardUse, change };

    // Why an action does not check; `description()` is the text the app hears.
    class Problem {
    public:
        enum class Case { missing, notUnderstood, unknownPurpose, noSite, badAmount, badCurrency };
        explicit Problem(Case kind, QString name = {})
            : m_case(kind)
            , m_name(std::move(name))
        {
        }
        static Problem missing(QString name) { return Problem(Case::missing, std::move(name)); }
        Case kind() const { return m_case; }
        QString name() const { return m_name; }
        // In the interface's language where the text has two; `english` for replies to programs.
        QString description(bool english = false) const;
        bool operator==(const Problem&) const = default;

    private:
        Case m_case;
        QString m_name; // the missing field's name
    };

    Purpose purpose = Purpose::signIn;
    QString site; // registrable domain, lower case
    std::optional<QString> amount; // 1 to 9 digits, optionally a point and 1 or 2 digits
    std::optional<QString> currency; // three letters, upper case
    std::optional<QString> payee; // at most 120 characters
    std::optional<QString> account; // at most 40 characters
    std::optional<QString> note; // at most 200 characters

    bool operator==(const VaultAction&) const = default;

    // Cleans and checks; throws Problem.
    static VaultAction make(Purpose purpose, const QString& site, const std::optional<QString>& amount = {},
        const std::optional<QString>& currency = {}, const std::optional<QString>& payee = {},
        const std::optional<QString>& account = {}, const std::optional<QString>& note = {});
    // Reads the text of one JSON object; throws Problem.
    static VaultAction fromJson(const QString& json);

    // 64 lower-case hex digits.
    QString fingerprint() const;
    // The one-line question and the lines under it, in the person's language.
    QString question() const;
    QStringList details() const;

    // The registrable site of a web address or host text ("https://" assumed without a scheme):
    // the registrable domain of its host, or the host itself when it has none; none without a host.
    static std::optional<QString> siteOf(const QString& text);
    // Control characters to spaces, trimmed, cut to `limit` characters as the person sees them;
    // empty gives none.
    static std::optional<QString> clean(const std::optional<QString>& text, int limit);

    // "Send a payment"; in the interface's language unless `english` (replies to programs).
    static QString words(Purpose purpose, bool english = false);
    static bool movesMoney(Purpose purpose) { return purpose != Purpose::signIn; }
};

template <> struct RawCases<VaultAction::Purpose> {
    using P = VaultAction::Purpose;
    static constexpr std::array cases {
        RawCase<P> {P::signIn, u"sign-in"},
        RawCase<P> {P::newPayee, u"new-payee"},
        RawCase<P> {P::payment, u"payment"},
        RawCase<P> {P::cardUse, u"card-use"},
        RawCase<P> {P::change, u"change"},
    };
};
