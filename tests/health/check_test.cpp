// The health check's findings, score and fixes, and the password rules under them.
#include "Entries.h"
#include "text/VaultL.h"
#include "core/logins/VaultOTP.h"
#include "health/VaultHealth.h"
#include "health/VaultTidy.h"
#include "core/sites/VaultSites.h"

#include <random>

#include <gtest/gtest.h>

using namespace VaultHealth;

namespace {

// Every test passes this fixed moment, noon UTC on 1 June 2026, as the current time, so age and
// expiry results do not depend on the day the tests run.
const double now = test::at(2026, 6, 1, 12);

// Keeps the entries' order, so comparing the result also checks the order inside a finding and not
// just its members.
QList<QUuid> idsOf(const QList<VaultEntry>& entries)
{
    QList<QUuid> ids;
    for (const VaultEntry& e : entries)
        ids << e.id;
    return ids;
}

// Returns one inner list per finding of the given problem, in the findings' order. Two reuse
// groups give two lists, one finding over two entries gives one list of two ids, and no finding
// gives an empty outer list.
QList<QList<QUuid>> found(const QList<Finding>& findings, Problem problem)
{
    QList<QList<QUuid>> out;
    for (const Finding& f : findings)
        if (f.problem == problem)
            out << idsOf(f.entries);
    return out;
}

// Loads the suffix list before each test, because the expectations below depend on which hosts
// belong to one site, such as a.example.com and b.example.com.
class Check : public ::testing::Test {
protected:
    void SetUp() override { test::loadSuffixList(); }
};

} // namespace

TEST_F(Check, EmptyVaultAndVaultWithoutLoginsScoreFull)
{
    EXPECT_TRUE(check({}, {}, {}, now).isEmpty());
    EXPECT_EQ(score({}, {}), 100);

    // The card ran out in January 2020, so it is reported as expiring. The score still stays at
    // 100, because the vault holds no login to be counted.
    VaultEntry card
        = test::entry(VaultRecord(VaultRecord::Kind::card, "Visa", QList<VaultRecord::Field> {{"Expires", "01/20"}}));
    const QList<Finding> findings = check({card}, {}, {}, now);
    EXPECT_EQ(found(findings, Problem::expiring), QList<QList<QUuid>> {{card.id}});
    EXPECT_EQ(score({card}, findings), 100);
}

TEST_F(Check, TrashedAndSharedLoginsAreNeverJudgedNorCounted)
{
    // Both excluded logins have a leaked, short password and an http address, and they share that
    // password, so judging either of them would show up under several problems at once.
    VaultEntry trashed = test::loginEntry("http://a.com", "1234");
    trashed.trashed = now - 10;
    VaultEntry shared = test::loginEntry("http://b.com", "1234");
    shared.sharedBy = VaultPerson {"p", "sam@example.com", QByteArray(32, 'a'), QByteArray(32, 'b')};
    VaultEntry good = test::loginEntry("https://c.com", "Correct-Horse-Battery-9", "me");
    const QList<VaultEntry> all {trashed, shared, good};
    const QList<Finding> findings = check(all, {"1234"}, {}, now);
    // Checks that whatever is found names the good login alone, not that nothing is found: its
    // creation date is not set here, so a finding about its age would be allowed. The full score
    // below holds either way.
    for (const Finding& f : findings)
        EXPECT_EQ(idsOf(f.entries), QList<QUuid> {good.id}) << rawValue(f.problem).toStdString();
    EXPECT_EQ(score(all, findings), 100);
}

TEST_F(Check, ReuseCountsOnlyAcrossSites)
{
    const QString pw = "Same-Password-Everywhere-1";
    // The first two addresses are one site and the third is another. Once a second site is
    // involved, the finding lists all the logins with that password, including both from the same
    // site; without the third login there is no finding.
    VaultEntry a = test::loginEntry("https://example.com/login", pw, "a");
    VaultEntry b = test::loginEntry("https://www.example.com", pw, "b");
    VaultEntry c = test::loginEntry("https://other.org", pw, "c");
    EXPECT_EQ(found(check({a, b, c}, {}, {}, now), Problem::reused), (QList<QList<QUuid>> {{a.id, b.id, c.id}}));
    EXPECT_TRUE(found(check({a, b}, {}, {}, now), Problem::reused).isEmpty());

    // Without a website the lower-case title tells logins apart.
    VaultEntry t1 = test::loginEntry("", pw, "x", "Router");
    VaultEntry t2 = test::loginEntry("", pw, "y", "ROUTER");
    VaultEntry t3 = test::loginEntry("", pw, "z", "Printer");
    EXPECT_TRUE(found(check({t1, t2}, {}, {}, now), Problem::reused).isEmpty());
    EXPECT_EQ(found(check({t1, t2, t3}, {}, {}, now), Problem::reused).size(), 1);
}

namespace {

// The check written the plain way, rule by rule over all entries, each website read where a rule
// needs it: what the quick check must agree with, finding for finding and entry for entry.
QList<Finding> plainCheck(
    const QList<VaultEntry>& entries, const QSet<QString>& leaked, const TwoStep::Directory& twoStep, double now)
{
    // Holds pointers into the caller's list, which must stay unchanged while the check runs. The
    // index into this list is what the grouping below works with, so it also fixes the order of
    // entries in findings.
    QList<const VaultEntry*> own;
    for (const VaultEntry& e : entries)
        if (isOwnLogin(e))
            own << &e;
    // A missing field reads as an empty text, so the rules below treat a login without a password
    // field and one with an empty password alike.
    const auto text = [](const VaultEntry* e, const char* label) {
        return e->record.value(QString::fromLatin1(label)).value_or(QString());
    };
    // Groups of two or more equal non-empty keys, in the order of their first members.
    const auto grouped = [&own](const auto& keyOf) {
        // Quadratic on purpose of plainness: for each login not yet in a group, it scans the rest
        // of the list for equal keys. The vaults it is run on have fewer than 40 entries.
        QList<QList<qsizetype>> groups;
        QList<bool> taken(own.size(), false);
        for (qsizetype i = 0; i < own.size(); ++i) {
            // A key equal to its type's default value never forms a group. For passwords that is
            // the empty text; for accounts it is a pair with both halves empty, so a host with an
            // empty user name still groups.
            if (taken[i] || keyOf(i) == decltype(keyOf(i)) {})
                continue;
            QList<qsizetype> group;
            // Starts at i itself, so the first member opens its own group. Marking members as
            // taken keeps a later one from opening a second group with the same key.
            for (qsizetype j = i; j < own.size(); ++j)
                if (!taken[j] && keyOf(j) == keyOf(i)) {
                    group << j;
                    taken[j] = true;
                }
            if (group.size() > 1)
                groups << group;
        }
        return groups;
    };
    const auto entriesOf = [&own](const QList<qsizetype>& group) {
        QList<VaultEntry> out;
        for (const qsizetype i : group)
            out << *own[i];
        return out;
    };
    QList<Finding> findings;
    const auto add = [&findings](Problem problem, const QList<VaultEntry>& found) {
        if (!found.isEmpty())
            findings << Finding {problem, found};
    };
    // Gathers all the matching logins into a single finding for the problem, in vault order. Reuse
    // and duplicates call add directly instead, since they give one finding per group.
    const auto each = [&](Problem problem, const auto& has) {
        QList<VaultEntry> found;
        for (const VaultEntry* e : own)
            if (has(e))
                found << *e;
        add(problem, found);
    };
    each(Problem::leaked, [&](const VaultEntry* e) { return leaked.contains(text(e, "Password")); });
    for (const QList<qsizetype>& group : grouped([&](qsizetype i) { return text(own[i], "Password"); })) {
        // A shared password is reported only when its logins cover at least two different site
        // keys; several logins on one site do not count as reuse.
        QSet<QString> sites;
        for (const qsizetype i : group)
            sites << siteKey(own[i]->record);
        if (sites.size() > 1)
            add(Problem::reused, entriesOf(group));
    }
    each(Problem::weak, [&](const VaultEntry* e) { return !text(e, "Password").isEmpty() && isWeak(text(e, "Password")); });
    // An account is the host, or the lower-case title when the website gives no host, together
    // with the lower-case user name. Spaces are kept, so "Alice" and "alice" match but " alice" is
    // a different user.
    QList<QList<qsizetype>> accounts = grouped([&](qsizetype i) {
        const std::optional<QString> host = VaultSites::host(text(own[i], "Website"));
        return std::pair(host.value_or(own[i]->record.title.toLower()), text(own[i], "Username").toLower());
    });
    // Orders the groups by where their second member stands, not their first. With one account at
    // positions 0 and 5 and another at 1 and 2, the second account comes first. Each group has at
    // least two members, so index 1 exists.
    std::stable_sort(accounts.begin(), accounts.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
    for (const QList<qsizetype>& group : accounts) {
        QList<VaultEntry> members = entriesOf(group);
        // Newest first. The sort must be stable, because entries with the same update time have to
        // keep their vault order for the comparison with the quick check to hold.
        std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.updated > b.updated; });
        add(Problem::duplicate, members);
    }
    each(Problem::notSecure, [&](const VaultEntry* e) { return text(e, "Website").toLower().startsWith("http://"); });
    // Walks all the entries rather than the own logins, since cards and identities are not logins.
    // That is why trashed and shared entries have to be ruled out again here.
    QList<VaultEntry> expiring;
    for (const VaultEntry& e : entries) {
        const bool kind = e.record.kind == VaultRecord::Kind::card || e.record.kind == VaultRecord::Kind::identity;
        const std::optional<double> ends = expiry(text(&e, "Expires"));
        // A date already past gives a negative difference and so counts too. The limit is strict:
        // exactly 60 days ahead, 5,184,000 seconds, is not reported.
        if (kind && !e.trashed && !e.sharedBy && ends && *ends - now < 60 * 86400)
            expiring << e;
    }
    add(Problem::expiring, expiring);
    each(Problem::noTwoStep, [&](const VaultEntry* e) {
        // Reported only if the website has a host, the directory knows it, the site offers codes,
        // and the login has a password but no one-time code saved yet.
        const std::optional<QString> host = VaultSites::host(text(e, "Website"));
        const std::optional<TwoStep> site = host ? TwoStep::find(*host, twoStep) : std::nullopt;
        return !text(e, "Password").isEmpty() && site && site->codes() && !VaultOTP::of(e->record);
    });
    each(Problem::old, [&](const VaultEntry* e) {
        const auto& history = e->record.history;
        // The age runs from the first history entry, which is the latest change, or from the
        // creation date when there is no history. Only an age above 365 days counts, not one equal
        // to it.
        const double changed = history && !history->isEmpty() ? history->front().changed : e->created;
        return !text(e, "Password").isEmpty() && now - changed > 365 * 86400;
    });
    return findings;
}

} // namespace

TEST_F(Check, RandomVaultsFindWhatThePlainCheckFinds)
{
    const TwoStep::Directory twoStep {{"github.com", TwoStep {"GitHub", {"totp"}, ""}},
        {"google.com", TwoStep {"Google", {"sms", "totp"}, ""}}, {"sms.com", TwoStep {"S", {"sms"}, ""}}};
    // Mixes spellings of one site, several hosts under one site, and texts that are no web
    // address, so that reading hosts and grouping sites both meet awkward input.
    const QStringList websites {"", "https://github.com/login", "HTTPS://WWW.GitHub.com", "http://accounts.github.com",
        "https://mail.google.com", "https://www.google.de", "youtube.com", "https://amazon.co.uk/x",
        "https://shop.example.com", "https://www.example.com", "example.com/a?b=1", "http://sms.com", "not a site",
        "https://192.168.1.1/admin", "https://user.github.io", "ftp://files.example.org", "https://xn--bcher-kva.de",
        "https://Example.COM.", "https://a..b.com"};
    // The repeated entry makes that password come up twice as often, in about one pick of four, so
    // that reuse groups are frequent.
    const QStringList passwords {"", "Same-Long-Password-1", "Same-Long-Password-1", "Other-Long-Password-2",
        "password12", "summer2020", "Leaked-Long-Password-3", "Correct-Horse-Battery-9"};
    const QStringList users {"", "alice", "Alice", " alice", "bob", "BOB@example.com"};
    const QStringList titles {"Mail", "mail", "Router", "", "Bank"};
    const QSet<QString> leaked {"Leaked-Long-Password-3", "summer2020"};
    // The fixed seed makes each run of a build draw the same vaults, so a failing round can be
    // repeated.
    std::mt19937 random(20260601);
    const auto pick = [&random](const QStringList& from) { return from[qsizetype(random() % from.size())]; };
    SiteMemo memo;
    for (int round = 0; round < 200; ++round) {
        QList<VaultEntry> all;
        const int size = int(random() % 40);
        for (int i = 0; i < size; ++i) {
            QString password = pick(passwords);
            // The index makes this password unique within its vault, so some logins never take
            // part in a reuse group.
            if (password == "Correct-Horse-Battery-9")
                password += QString::number(i);
            // With just five possible update times, ties are common, which tests that duplicates
            // with equal times keep their order.
            VaultEntry e = test::loginEntry(pick(websites), password, pick(users), pick(titles), double(random() % 5));
            // Creation lies 0, 200 or 400 days back, and only the last is beyond the 365-day
            // limit.
            e.created = now - double(random() % 3) * 200 * 86400;
            // About half of the entries stay plain; each of the others gets one change that a rule
            // must notice: excluded, given a code, given a past password, turned into a card, or
            // stored in another field order.
            switch (random() % 12) {
            case 0: e.trashed = now; break;
            case 1: e.sharedBy = test::someone(); break;
            case 2: e.record.fields << VaultRecord::Field(VaultOTP::oneTimeCode, "JBSWY3DPEHPK3PXP", true); break;
            case 3: e.record.addPast("Earlier-Password", now - double(random() % 3) * 200 * 86400); break;
            case 4: e.record.kind = VaultRecord::Kind::card; e.record.fields << VaultRecord::Field("Expires", "07/26"); break;
            // Swaps the website with the password. Fields are to be found by their labels, so the
            // findings must not depend on their positions.
            case 5: std::swap(e.record.fields[0], e.record.fields[2]); break;
            default: break;
            }
            all << e;
        }
        const QList<Finding> expected = plainCheck(all, leaked, twoStep, now);
        // Compares whole findings, so the order of the problems, of the groups and of the entries
        // inside them must all agree. The assertion stops the test at the first round that
        // differs.
        ASSERT_EQ(check(all, leaked, twoStep, now), expected) << "round " << round;
        // The memo carries websites from round to round, as it does between a session's runs.
        ASSERT_EQ(check(all, leaked, twoStep, now, &memo), expected) << "round " << round;
    }
}

TEST_F(Check, FindingKinds)
{
    TwoStep::Directory twoStep {
        {"github.com", TwoStep {"GitHub", {"totp"}, ""}}, {"sms.com", TwoStep {"S", {"sms"}, ""}}};
    // Each use adds its own last letter, which keeps these logins from being reported as reused.
    const QString strong = "Tr0ub4dor&3-horse-staple";
    VaultEntry leaked = test::loginEntry("https://l.com", "Leaked-Password-77", "u");
    VaultEntry weak = test::loginEntry("https://w.com", "password12", "u");
    VaultEntry plain = test::loginEntry("HTTP://plain.com", strong + "p", "u");
    // Without a password this login can only be caught by the http rule; the rules for weak
    // passwords and two-step codes pass over it.
    VaultEntry noPassword = test::loginEntry("http://nopw.com", "", "u");
    VaultEntry offers = test::loginEntry("https://www.github.com", strong + "g", "u");
    // This login and the SMS one are left out of the two-step finding for different reasons: here
    // a code is already saved, there the site offers no codes. Its user name differs from the
    // other github.com login, so the two are no duplicate either.
    VaultEntry hasCodes = test::loginEntry("https://github.com", strong + "h", "v");
    hasCodes.record.fields << VaultRecord::Field(VaultOTP::oneTimeCode, "JBSWY3DPEHPK3PXPJBSWY3DP", true);
    VaultEntry smsOnly = test::loginEntry("https://sms.com", strong + "s", "u");
    QList<VaultEntry> all {leaked, weak, plain, noPassword, offers, hasCodes, smsOnly};
    // A creation date of now keeps findings about old passwords out of the exact list of problems
    // checked at the end.
    for (VaultEntry& e : all)
        e.created = now;

    // The second leaked text differs in case and by one letter, so it matches nothing: a leaked
    // password must be equal as a whole.
    const QList<Finding> findings = check(all, {"Leaked-Password-77", "leaked-password-77x"}, twoStep, now);
    EXPECT_EQ(found(findings, Problem::leaked), QList<QList<QUuid>> {{leaked.id}});
    EXPECT_EQ(found(findings, Problem::weak), QList<QList<QUuid>> {{weak.id}});
    // The prefix is judged in any case, with or without a password.
    EXPECT_EQ(found(findings, Problem::notSecure), (QList<QList<QUuid>> {{plain.id, noPassword.id}}));
    EXPECT_EQ(found(findings, Problem::noTwoStep), QList<QList<QUuid>> {{offers.id}});
    // Findings come in the problems' fixed order.
    QList<Problem> order;
    for (const Finding& f : findings)
        order << f.problem;
    EXPECT_EQ(order, (QList<Problem> {Problem::leaked, Problem::weak, Problem::notSecure, Problem::noTwoStep}));
}

TEST_F(Check, AMemoKeptBetweenRunsGivesTheSameFindings)
{
    TwoStep::Directory twoStep {{"github.com", TwoStep {"GitHub", {"totp"}, ""}}};
    TwoStep::Directory none;
    const QString pw = "Same-Password-Everywhere-1";
    QList<VaultEntry> all {test::loginEntry("https://a.com", pw, "a"), test::loginEntry("https://b.com", pw, "b"),
        test::loginEntry("https://github.com", "Kx9!-Unique-Enough-1", "c"), test::loginEntry("http://d.com", pw, "d")};
    for (VaultEntry& e : all)
        e.created = now;
    // Compares problems and entry ids in order, leaving the rest of the entries' contents aside.
    const auto same = [](const QList<Finding>& a, const QList<Finding>& b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].problem != b[i].problem || idsOf(a[i].entries) != idsOf(b[i].entries))
                return false;
        return true;
    };
    SiteMemo memo;
    EXPECT_TRUE(same(check(all, {}, twoStep, now, &memo), check(all, {}, twoStep, now)));
    // A website edited onto the first one's site: the memo answers for the new text, not the old.
    all[1].record.fields[0].value = "https://www.a.com/login";
    EXPECT_EQ(found(check(all, {}, twoStep, now, &memo), Problem::reused),
        found(check(all, {}, twoStep, now), Problem::reused));
    // Field 0 is the website. Moving this login to github.com changes both its site for reuse and
    // its entry in the two-step directory, so a stale memo would show in either finding.
    all[0].record.fields[0].value = "https://github.com/a";
    EXPECT_TRUE(same(check(all, {}, twoStep, now, &memo), check(all, {}, twoStep, now)));
    // Another directory does not inherit what the memo read under the first.
    EXPECT_TRUE(found(check(all, {}, none, now, &memo), Problem::noTwoStep).isEmpty());
    EXPECT_TRUE(same(check(all, {}, twoStep, now, &memo), check(all, {}, twoStep, now)));
    // A run over nothing (the lock) leaves nothing behind.
    check({}, {}, twoStep, now, &memo);
    EXPECT_TRUE(memo.m_sites.isEmpty());
}

TEST_F(Check, AMemoFollowsWebsitesThatMoveOrRepeat)
{
    const TwoStep::Directory twoStep {{"github.com", TwoStep {"GitHub", {"totp"}, ""}}};
    // The two logins on github.com share a password: one site, so no reuse, as long as both are
    // known to be on it. Everyone else has a password of their own.
    const auto login = [](const QString& website, const QString& user) {
        // All github.com logins get the same password and everyone else one built from the user
        // name, so a reuse finding can only come from github.com logins being placed on different
        // sites.
        const bool onGithub = website.contains("github");
        VaultEntry e = test::loginEntry(website, onGithub ? "Same-Password-Everywhere-1" : "Own-Password-" + user, user);
        e.created = now;
        return e;
    };
    SiteMemo memo;
    // Each list is checked with the memo the one before left, and must match a check without one:
    // a website in its old place, moved, new, or standing twice after its place was handed on.
    const QList<QList<VaultEntry>> runs {
        {login("https://github.com", "a"), login("https://b.com", "b")},
        {login("https://github.com", "a"), login("https://c.com", "c"), login("https://github.com", "d")},
        {login("https://c.com", "c"), login("https://github.com", "a"), login("https://b.com", "b"),
            login("https://github.com", "d")},
        {login("https://b.com", "b")},
        {login("https://github.com", "a"), login("https://github.com", "d")},
    };
    // The memo is passed on from list to list and never reset. The plain run is first shown to
    // have no reuse, so if the memo gave one github.com login another website's site, an extra
    // finding would break the comparison.
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const QList<Finding> plain = check(runs[i], {}, twoStep, now);
        EXPECT_TRUE(found(plain, Problem::reused).isEmpty());
        EXPECT_EQ(check(runs[i], {}, twoStep, now, &memo), plain) << "run " << i;
    }
}

TEST_F(Check, OldPasswordDayBoundary)
{
    // 365 days in seconds. One login sits exactly on the limit and is not old; the next is a
    // single second past it and is.
    constexpr double year = 31'536'000;
    VaultEntry exactly = test::loginEntry("https://a.com", "Long-Enough-Pass-1", "a");
    exactly.created = now - year;
    VaultEntry older = test::loginEntry("https://b.com", "Long-Enough-Pass-2", "b");
    older.created = now - year - 1;
    // The newest history entry wins over the creation date.
    VaultEntry changed = test::loginEntry("https://c.com", "Long-Enough-Pass-3", "c");
    changed.created = now - 5 * year;
    // The first entry, changed ten seconds ago, decides; neither the older entry nor the creation
    // date five years back makes this login old.
    changed.record.history = QList<VaultRecord::Past> {{"earlier", now - 10}, {"first", now - 4 * year}};
    VaultEntry empty = test::loginEntry("https://d.com", "", "d");
    empty.created = now - 5 * year;
    EXPECT_EQ(
        found(check({exactly, older, changed, empty}, {}, {}, now), Problem::old), QList<QList<QUuid>> {{older.id}});
}

TEST_F(Check, ExpiryTexts)
{
    const double endOfMarch = test::at(2027, 3, 31, 23, 59, 59);
    // A month given in numbers lasts to its final second, so 3/27 ends on 31 March at 23:59:59. A
    // full date, or a month written as a word, gives midnight at the start of that day or of the
    // month's first day. There is no month 13, so 13/27 gives nothing.
    const struct {
        QString text;
        std::optional<double> when;
    } cases[] = {
        {"3/27", endOfMarch},
        {"03 / 27", endOfMarch},
        {" 3/2027\t", endOfMarch},
        {QString::fromUtf8("٠٣/٢٧"), endOfMarch}, // Arabic-Indic digits read as digits, never as 0
        {QString::fromUtf8("۰۳/۲۷"), endOfMarch},
        {"March 2027", test::at(2027, 3, 1)},
        {"Mar 2027", test::at(2027, 3, 1)},
        {"2027-03-14", test::at(2027, 3, 14)},
        {"14/03/2027", test::at(2027, 3, 14)},
        {"14 March 2027", test::at(2027, 3, 14)},
        {"13/27", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expiry(c.text), c.when) << c.text.toStdString();
}

TEST_F(Check, ExpiringCardsAndDocumentsOnly)
{
    constexpr double day = 86'400;
    const auto expires = [](VaultRecord::Kind kind, const QString& text) {
        return test::entry(VaultRecord(kind, "x", QList<VaultRecord::Field> {{"Expires", text}}));
    };
    // Counted from 1 January 2027, the 60-day limit falls between the two cards: 31 days of
    // January and 28 of February put 1 March at 59 days, and 3 March at 61.
    const double base = test::at(2027, 1, 1);
    VaultEntry soon = expires(VaultRecord::Kind::card, "2027-03-01"); // 59 days after 1 January
    // Ends on 31 December 2026 at 23:59:59, one second before the base time, and is reported like
    // one that is about to run out.
    VaultEntry past = expires(VaultRecord::Kind::identity, "12/26");
    VaultEntry later = expires(VaultRecord::Kind::card, "2027-03-03"); // 61 days
    VaultEntry loginField = test::loginEntry("https://a.com", "Long-Enough-Pass-1", "a");
    // An expiry field on a login is ignored, even one long past, because the kind of entry
    // decides.
    loginField.record.fields << VaultRecord::Field("Expires", "01/20");
    loginField.created = base;
    ASSERT_EQ(*expiry("2027-03-01") - base, 59 * day);
    EXPECT_EQ(found(check({soon, past, later, loginField}, {}, {}, base), Problem::expiring),
        (QList<QList<QUuid>> {{soon.id, past.id}}));
}

TEST_F(Check, WeakPasswordsAndStrength)
{
    // The two answers are separate judgements and need not agree: twelve small letters are not
    // weak, yet reach only strength 1. Strength runs from 0, for the empty password, to 4.
    const struct {
        QString password;
        bool weak;
        int strength;
    } cases[] = {
        {"", true, 0}, {"Zq9!Zq9!x", true, 1}, // 9 characters, whatever they are
        {"abcdefghijkl", false, 1}, // 12 small letters: 2 minus 1
        {"abcdEFGH1234wxyz", false, 3}, // 16, three kinds
        {"abcdEFGH1234wxyzPQRS", false, 4}, // 20, three kinds
        {"password12", true, 1}, // a common password and one more character
        {"qwertyuiopZ", true, 1}, {"sunshine1!", true, 1}, // a common password, then a digit and punctuation
        {"dragon2024!!", true, 1}, // digits and punctuation after a common password
        {"99dragon2024", true, 1}, // digits before and after
        {"9999dragon", false, 1}, // digits only in front are not caught by the list
        {"1234567890123", true, 1}, // digits only
        {"abcabcabcabcab", true, 1}, // fewer than 5 distinct characters
        {QStringLiteral(u"a\u0301b\u0301c\u0301d\u0301e\u0301"), true, 1}, // 10 code units, 5 characters
        // Longer than any listed password, yet the common word left after the digits is found.
        {QString(120, u'9') + QStringLiteral("dragon1"), true, 1},
        {QStringLiteral("abcdEFGH12").repeated(12), false, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isWeak(c.password), c.weak) << c.password.toStdString();
        EXPECT_EQ(strength(c.password), c.strength) << c.password.toStdString();
    }
    // Five characters outside the first plane whose second halves are alike are five characters.
    EXPECT_FALSE(isWeak(QString::fromUcs4(U"\U00010600\U00020600\U00030600\U00040600\U00050600").repeated(2)));
    EXPECT_TRUE(common().contains("123456"));
    EXPECT_EQ(common().size(), 97);
    // The words depend on the language, so English is forced for these two checks and the override
    // is lifted after them, or it would carry over to later tests. Numbers outside the range get
    // the nearest end's word.
    VaultL::setArabicForTesting(false);
    EXPECT_EQ(strengthWord(7), "Strong");
    EXPECT_EQ(strengthWord(-1), "Empty");
    VaultL::setArabicForTesting(std::nullopt);
}

TEST_F(Check, ScoreFixesAndRounding)
{
    // 8 logins, 1 with a serious problem: 87.5 rounds away from zero to 88.
    QList<VaultEntry> logins;
    for (int i = 0; i < 8; ++i)
        logins << test::loginEntry(QString("https://s%1.com").arg(i), QString("Unique-Long-Pass-%1").arg(i), "u");
    for (VaultEntry& e : logins)
        e.created = now;
    // Field 2 is the password. This one login becomes weak and lowers the score, while the next
    // becomes two years old, which is reported but costs nothing.
    logins[0].record.fields[2].value = "1234";
    logins[1].created = now - 2 * 31'536'000.0;
    const QList<Finding> findings = check(logins, {}, {}, now);
    EXPECT_EQ(score(logins, findings), 88);
    // Each fix gives the problem, the number of entries and the points gained. Repairing the weak
    // login lifts 88 to 100, a gain of 12; changing the old password gains 0.
    EXPECT_EQ(fixes(logins, findings), (QList<Fix> {{Problem::weak, 1, 12}, {Problem::old, 1, 0}}));
    EXPECT_EQ(toLookAt(findings), 2);

    // Only old findings: one fix with no gain, and a full score.
    const QList<Finding> oldOnly {Finding {Problem::old, {logins[1]}}};
    EXPECT_EQ(score(logins, oldOnly), 100);
    EXPECT_EQ(fixes(logins, oldOnly), QList<Fix> {(Fix {Problem::old, 1, 0})});

    // An entry in several findings counts once, for the score and for the items to look at.
    const QList<Finding> twice {Finding {Problem::weak, {logins[2]}}, Finding {Problem::leaked, {logins[2]}}};
    EXPECT_EQ(score(logins, twice), 88);
    EXPECT_EQ(toLookAt(twice), 1);
    // Fixing leaks alone lifts nothing while the same entries stay weak.
    EXPECT_EQ(fixes(logins, twice), (QList<Fix> {{Problem::leaked, 1, 0}, {Problem::weak, 1, 0}}));
}

TEST_F(Check, DuplicatesAreOneHostAndUserNameSavedTwice)
{
    // Each case is a vault of two logins: whether they count as saved twice, and the score.
    const struct {
        const char* what;
        VaultEntry first, second;
        bool duplicate;
        int score;
    } cases[] = {
        {"one password on two hosts of one site, no user names: neither saved twice nor reused",
            test::loginEntry("https://a.example.com", "Same-Long-Password-1"),
            test::loginEntry("https://b.example.com", "Same-Long-Password-1"), false, 100},
        {"one host, no user names, different passwords",
            test::loginEntry("https://mail.example.com", "Long-Password-Number-1"),
            test::loginEntry("https://mail.example.com/inbox", "Long-Password-Number-2"), true, 0},
        {"user names differing only in case; www. is the same host",
            test::loginEntry("https://www.shop.com", "Long-Password-Number-1", "Alice"),
            test::loginEntry("https://shop.com/login", "Long-Password-Number-2", "alice"), true, 0},
        {"one site, two hosts, one user name",
            test::loginEntry("https://shop.example.com", "Long-Password-Number-1", "alice"),
            test::loginEntry("https://www.example.com", "Long-Password-Number-2", "alice"), false, 100},
        {"one host, two user names", test::loginEntry("https://mail.com", "Long-Password-Number-1", "alice"),
            test::loginEntry("https://mail.com", "Long-Password-Number-2", "bob"), false, 100},
        {"no website: the titles in lower case stand in",
            test::loginEntry("", "Long-Password-Number-1", "", "Router"),
            test::loginEntry("", "Long-Password-Number-2", "", "router"), true, 0},
    };
    for (const auto& c : cases) {
        QList<VaultEntry> all {c.first, c.second};
        for (VaultEntry& e : all)
            e.created = now;
        // Only the second login has a later update time, so a duplicate finding must list it
        // first, against the vault order.
        all[1].updated = 5; // newest first inside the finding
        const QList<Finding> findings = check(all, {}, {}, now);
        const QList<QList<QUuid>> expected
            = c.duplicate ? QList<QList<QUuid>> {{all[1].id, all[0].id}} : QList<QList<QUuid>> {};
        EXPECT_EQ(found(findings, Problem::duplicate), expected) << c.what;
        EXPECT_TRUE(found(findings, Problem::reused).isEmpty()) << c.what;
        // In a vault of two, a duplicate involves both logins, so none is left without a problem
        // and the score is 0; otherwise it is 100.
        EXPECT_EQ(score(all, findings), c.score) << c.what;
    }

    // Reuse across sites is its own finding, with no duplicate beside it.
    const QList<VaultEntry> reused {test::loginEntry("https://a.com", "Same-Long-Password-1"),
        test::loginEntry("https://b.com", "Same-Long-Password-1")};
    const QList<Finding> findings = check(reused, {}, {}, now);
    EXPECT_EQ(found(findings, Problem::reused), QList<QList<QUuid>> {idsOf(reused)});
    EXPECT_TRUE(found(findings, Problem::duplicate).isEmpty());

    // A copy in the Trash is not saved twice.
    QList<VaultEntry> trashed {test::loginEntry("https://mail.com", "Long-Password-Number-1", "a"),
        test::loginEntry("https://mail.com", "Long-Password-Number-2", "a")};
    // Both logins have the same host and user name, so the Trash mark alone keeps them from being
    // a duplicate.
    trashed[1].trashed = now;
    EXPECT_TRUE(found(check(trashed, {}, {}, now), Problem::duplicate).isEmpty());
}

TEST_F(Check, TheTidyUpMergesOnlyTheSameAccount)
{
    // The merge stays narrower than the duplicate finding: without user names it joins only
    // logins that also share their password, so two different accounts never become one.
    VaultEntry n1 = test::loginEntry("", "Same-No-User-Pass", "", "Router", 1);
    VaultEntry n2 = test::loginEntry("", "Same-No-User-Pass", "", " router\t", 2);
    // Same site, same title and no user names, but different passwords, so these two must stay
    // apart.
    VaultEntry d1 = test::loginEntry("https://d.com", "Different-Pass-1", "", "D");
    VaultEntry d2 = test::loginEntry("https://d.com", "Different-Pass-2", "", "D");
    QList<QList<QUuid>> tidy;
    for (const QList<VaultEntry>& group : VaultTidy::duplicates({n1, n2, d1, d2}))
        tidy << idsOf(group);
    EXPECT_EQ(tidy, (QList<QList<QUuid>> {{n2.id, n1.id}}));
}
