/*
 * Matches one-time codes to the waits that expect them. wait opens one for an app and a site,
 * arrived finds a code and files it under a wait, and take hands it out once and ends that wait.
 * Waits and codes sit in two hashes under the same ids, and a code is kept only while its wait is,
 * so the two are removed together. Calls that look at either hash sweep ended waits first, so what
 * they find is still open.
 */
#include "bridge/commands/agent/VaultCodeInbox.h"

#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

namespace {

const QRegularExpression& codePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4,8}$"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Runs of 4 to 8 digits, or two groups of 3 or 4 with one blank or hyphen between them, that are
// not part of a longer number, a decimal or thousands part, or an amount after a currency sign.
// Built once: messages arrive one after another and the pattern never changes.
const QRegularExpression& candidatePattern()
{
    // The first alternative takes "123 456", "1234-5678" and also six to eight digits in one run;
    // the second adds runs of four and five. The digit in the lookbehind stops a match from
    // starting inside a refused number, so "£12345" yields nothing rather than "2345".
    static const QRegularExpression pattern(
        QStringLiteral(u"(?<![\\d£$€])(?<!\\d[.,])(\\d{3,4}[ -]?\\d{3,4}|\\d{4,8})(?!\\d)(?![.,]\\d)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QStringList& keywords()
{
    static const QStringList words {QStringLiteral("code"), QStringLiteral("otp"), QStringLiteral("passcode"),
        QStringLiteral("verification"), QStringLiteral("one-time"), QStringLiteral("pin"), QStringLiteral(u"رمز")};
    return words;
}

// Only extract asks this, so 2024 is passed over in a message's text but accepted when an app
// gives it as the code itself. Digits are read by value, so years in other scripts count too.
bool looksLikeYear(const QString& code)
{
    if (code.size() != 4)
        return false;
    int value = 0;
    for (const QChar c : code)
        value = value * 10 + c.digitValue();
    return value >= 1900 && value <= 2100;
}

// White space that is not a line break, and the brackets around an address.
bool trimmedFromSender(QChar c)
{
    return c == u'<' || c == u'>' || c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

VaultCodeInbox::VaultCodeInbox(double lifetime, Clock clock)
    : m_clock(std::move(clock))
    , m_lifetime(lifetime)
{
}

double VaultCodeInbox::now() const
{
    return m_clock.since2001();
}

void VaultCodeInbox::remove(const QString& id)
{
    m_waiting.remove(id);
    m_codes.remove(id);
}

void VaultCodeInbox::sweep()
{
    const double moment = now();
    // The ids are collected first, because removing entries inside the loop would invalidate the
    // iterator it runs on.
    QStringList ended;
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        if (it->until <= moment)
            ended.append(it.key());
    }
    for (const QString& id : ended)
        remove(id);
}

std::optional<VaultCodeInbox::Waiting> VaultCodeInbox::wait(
    const QString& site, VaultAction::Purpose purpose, const QString& app, const QString& appName)
{
    sweep();
    const std::optional<QString> read = VaultAction::siteOf(site);
    if (!read)
        return std::nullopt;
    // An app has at most one wait per site. The replaced wait's id finds nothing afterwards, even
    // if its code had already come.
    QStringList replaced;
    for (const Waiting& open : std::as_const(m_waiting)) {
        if (open.site == *read && open.app == app)
            replaced.append(open.id);
    }
    for (const QString& id : replaced)
        remove(id);
    Waiting wait;
    wait.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    wait.site = *read;
    wait.purpose = purpose;
    wait.app = app;
    wait.appName = appName.isEmpty() ? app : appName;
    wait.until = now() + m_lifetime;
    m_waiting.insert(wait.id, wait);
    return wait;
}

std::optional<VaultCodeInbox::Waiting> VaultCodeInbox::arrived(const std::optional<QString>& code,
    const std::optional<QString>& text, Source source, const QString& sender, const std::optional<QString>& site,
    const std::optional<QString>& waitID, const std::optional<QString>& app)
{
    sweep();
    // A given code comes first, but one that does not clean to 4 to 8 digits is passed over and
    // the text is searched instead.
    std::optional<QString> found = clean(code);
    if (!found && text)
        found = extract(*text);
    if (!found)
        return std::nullopt;

    std::optional<Waiting> chosen;
    // With an id, the site and the sender play no part. An unknown or ended id, or another app's,
    // drops the code rather than trying to match it by site.
    if (waitID) {
        const auto it = m_waiting.constFind(*waitID);
        if (it == m_waiting.cend() || (app && it->app != *app))
            return std::nullopt;
        chosen = *it;
    } else {
        QStringList candidates;
        // The given site and the sender's domain count equally. siteOf brings both to the form
        // that waits store.
        for (const std::optional<QString>& given : {site, domain(sender)}) {
            if (!given)
                continue;
            if (const std::optional<QString> read = VaultAction::siteOf(*given))
                candidates.append(*read);
        }
        for (const Waiting& open : std::as_const(m_waiting)) {
            if (!candidates.contains(open.site) || (app && open.app != *app))
                continue;
            // The latest end stands for the newest wait, as waits opened with the same lifetime
            // end in the order they were opened.
            if (!chosen || open.until > chosen->until)
                chosen = open;
        }
    }
    if (!chosen)
        return std::nullopt;
    // insert overwrites, so a second code for the same wait replaces the first.
    m_codes.insert(chosen->id, Code {*found, source, sender, now()});
    return chosen;
}

std::optional<VaultCodeInbox::Waiting> VaultCodeInbox::waiting(const QString& id)
{
    sweep();
    const auto it = m_waiting.constFind(id);
    if (it == m_waiting.cend())
        return std::nullopt;
    return *it;
}

bool VaultCodeInbox::hasCode(const QString& id)
{
    sweep();
    return m_codes.contains(id);
}

std::optional<VaultCodeInbox::Code> VaultCodeInbox::take(const QString& id)
{
    sweep();
    const auto it = m_codes.constFind(id);
    if (it == m_codes.cend())
        return std::nullopt;
    // The code is copied before remove, which erases the entry the iterator points to.
    const Code code = *it;
    remove(id);
    return code;
}

void VaultCodeInbox::cancel(const QString& id)
{
    remove(id);
}

QList<VaultCodeInbox::Waiting> VaultCodeInbox::allWaiting()
{
    sweep();
    QList<Waiting> all = m_waiting.values();
    // The hash has no order of its own: ties end in the order the waits were opened.
    std::stable_sort(all.begin(), all.end(), [](const Waiting& a, const Waiting& b) { return a.until < b.until; });
    return all;
}

void VaultCodeInbox::forgetAll()
{
    m_waiting.clear();
    m_codes.clear();
}

std::optional<QString> VaultCodeInbox::clean(const std::optional<QString>& code)
{
    if (!code)
        return std::nullopt;
    QString digits = *code;
    digits.remove(u' ');
    digits.remove(u'-');
    if (!codePattern().match(digits).hasMatch())
        return std::nullopt;
    return digits;
}

std::optional<QString> VaultCodeInbox::extract(const QString& text)
{
    const QString lower = text.toLower();
    QList<qsizetype> marks;
    for (const QString& word : keywords()) {
        // Every occurrence is marked, also inside a longer word: "passcode" gives a mark for
        // itself and one for "code".
        for (qsizetype at = lower.indexOf(word); at >= 0; at = lower.indexOf(word, at + word.size()))
            marks.append(at);
    }
    struct Candidate {
        QString code;
        qsizetype at;
    };
    QList<Candidate> candidates;
    QRegularExpressionMatchIterator matches = candidatePattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const std::optional<QString> code = clean(match.captured(1));
        if (!code || looksLikeYear(*code))
            continue;
        candidates.append({*code, match.capturedStart(1)});
    }
    if (candidates.isEmpty())
        return std::nullopt;
    // Without a code word nothing tells several numbers apart, so only a single candidate is
    // accepted.
    if (marks.isEmpty())
        return candidates.size() == 1 ? std::optional<QString>(candidates.first().code) : std::nullopt;
    const Candidate* best = nullptr;
    qsizetype bestDistance = 0;
    // Distance runs from the start of the candidate to the start of a word. In "Your code is
    // 482913, ref 7741 2208" the word starts at 5 and the numbers at 13 and 25, so 482913 wins
    // with 8 against 20. On a tie the earlier number stays, since only a smaller distance replaces
    // it.
    for (const Candidate& candidate : std::as_const(candidates)) {
        qsizetype distance = -1;
        for (const qsizetype mark : std::as_const(marks)) {
            const qsizetype d = std::abs(candidate.at - mark);
            if (distance < 0 || d < distance)
                distance = d;
        }
        if (!best || distance < bestDistance) {
            best = &candidate;
            bestDistance = distance;
        }
    }
    return best->code;
}

std::optional<QString> VaultCodeInbox::domain(const QString& sender)
{
    const qsizetype at = sender.lastIndexOf(u'@');
    if (at < 0)
        return std::nullopt;
    QStringView rest = QStringView(sender).sliced(at + 1);
    while (!rest.isEmpty() && trimmedFromSender(rest.front()))
        rest = rest.sliced(1);
    while (!rest.isEmpty() && trimmedFromSender(rest.back()))
        rest.chop(1);
    if (rest.isEmpty())
        return std::nullopt;
    return rest.toString();
}
