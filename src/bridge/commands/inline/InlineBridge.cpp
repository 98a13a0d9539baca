/*
 * Answers the commands with which other apps list, read, change and use the items of the vault.
 * handle answers the reading commands at once and starts a coroutine for those that wait for the
 * person, a panel or a save; such a coroutine looks up its item, asks the person where the command
 * calls for it, saves and replies once. The session, the presence check, the edit question and the
 * browser sign-in are reached through InlineHooks, so install has to run before commands can
 * arrive. The secret commands and new-login leave showing and typing to SecretPanel, and their
 * replies carry only a status and a version or flag.
 */
#include "bridge/commands/inline/InlineBridge.h"

#include "app/launch/AppDelegate.h"
#include "app/session/PasswordMaker.h"
#include "app/session/VaultSession.h"
#include "app/unlock/PresenceCheck.h"
#include "bridge/answers/BridgeReply.h"
#include "bridge/commands/FamilyHooks.h"
#include "bridge/commands/inline/SecretPanel.h"
#include "bridge/log/BridgeAccess.h"
#include "core/account/VaultSpace.h"
#include "core/records/SpaceTrim.h"
#include "core/sites/VaultSites.h"
#include "design/messages/QNAlert.h"
#include "fill/FillLaunch.h"
#include "platform/Detach.h"
#include "platform/Notices.h"
#include "platform/SeamSlots.h"
#include "text/VaultL.h"

#include <QLayout>
#include <QTextBoundaryFinder>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;
using VaultInline::Line;

// Replies go to a program and stay in English; sentences for the person go through VaultL::t. This
// one also answers a name that does not lead to exactly one item, since named gives none for both.
const QString notFound = QStringLiteral("Nothing called that in your Rariv.");
const QString notConfirmed = QStringLiteral("Your Rariv password wasn't confirmed.");
const QString couldNotSave = QStringLiteral("Couldn't save. Try again in Rariv.");
const QString couldNotAdd = QStringLiteral("Couldn't add it. Try again in Rariv.");
// The word the activity log keeps for a confirmation by the password check; the log's sheet
// shows it in the person's words.
const QString presenceHow = QStringLiteral("Touch ID");

using BridgeReply::error;

using BridgeReply::out;

// Names and titles from outside keep their own direction inside an Arabic sentence.
QString isolated(const QString& text)
{
    // U+2068 opens a run that takes its direction from its own first strong letter, and U+2069
    // closes it. Without them an English name could pull the punctuation beside it to the wrong
    // side.
    return VaultL::isArabic() ? QChar(0x2068) + text + QChar(0x2069) : text;
}

QString jsonText(const VaultInline::View& view)
{
    try {
        // The replace handler swaps bytes that are not valid UTF-8 for the replacement character,
        // where the default would throw. The -1 keeps the JSON on one line.
        return QString::fromStdString(view.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } catch (...) {
        return QStringLiteral("{}");
    }
}

// None when the hook is not set or has no session to give. Callers ask again after a wait instead
// of keeping the pointer.
VaultSession* sessionOf(const InlineHooks& hooks)
{
    return hooks.session ? hooks.session() : nullptr;
}

// Without a session the list is empty, so commands that look for an item answer that it was not
// found rather than failing.
QList<VaultEntry> allEntries(const InlineHooks& hooks)
{
    VaultSession* session = sessionOf(hooks);
    return session ? session->snapshot().entries : QList<VaultEntry>();
}

// For commands that act on an item by name, so one in the trash cannot be read or changed through
// them. changes and save-membership use allEntries instead.
QList<VaultEntry> liveEntries(const InlineHooks& hooks)
{
    QList<VaultEntry> live;
    for (const VaultEntry& entry : allEntries(hooks)) {
        if (!entry.trashed)
            live.append(entry);
    }
    return live;
}

// Without arguments, value(0) gives an empty name and the search decides. Several matches give
// none as well: the app has to be more exact.
std::optional<VaultEntry> named(const QStringList& args, const QList<VaultEntry>& live)
{
    const VaultBridgeAnswers::Found found = VaultInline::find(args.value(0), live);
    if (found.kind != VaultBridgeAnswers::Found::Case::one)
        return std::nullopt;
    return found.entry;
}

double now(const InlineHooks& hooks)
{
    return hooks.clock.since2001();
}

void touched(const InlineHooks& hooks)
{
    if (VaultSession* session = sessionOf(hooks))
        session->touched();
}

// Keeps the title and at most the second argument. For an edit that is the version; the change
// itself is the third argument and stays out of the log.
void record(const QString& command, const QString& title, const QStringList& args, const QString& app, const QString& how)
{
    QStringList list {title};
    if (args.size() >= 2)
        list.append(args.at(1));
    BridgeAccess::record(command, list, app, how);
}

QCoro::Task<void> refreshQuietly(VaultSession* session)
{
    try {
        co_await session->refresh();
    } catch (...) {
        // The item is saved; a failed refresh only delays seeing it.
    }
}

// Saves over an existing item, or as a new one in the person's own space; none when it failed.
QCoro::Task<std::optional<VaultEntry>> save(InlineHooks hooks, VaultRecord changed, std::optional<VaultEntry> replacing)
{
    VaultSession* session = sessionOf(hooks);
    if (!session)
        co_return std::nullopt;
    std::optional<VaultEntry> saved;
    try {
        // A plain local: GCC 12 mishandles a conditional's temporary inside a co_await.
        QString name = QStringLiteral("vault");
        // An existing item is saved in the space it came from, so editing it does not move it.
        if (replacing)
            name = replacing->space;
        const VaultSpace space = co_await session->space(name);
        saved = co_await space.save(std::move(changed), replacing);
    } catch (...) {
        co_return std::nullopt;
    }
    // The session is asked for again, as it may have gone during the waits above. The save already
    // counts, so without one only the refresh is skipped.
    if ((session = sessionOf(hooks)))
        co_await refreshQuietly(session);
    co_return std::move(saved);
}

// Spaces and tabs, not line breaks.
QString trimBlanks(const QString& text)
{
    return trimSpacesAndTabs(text).toString();
}

bool within(const QString& text, qsizetype least, qsizetype most)
{
    const qsizetype count = VaultInline::characters(text);
    return count >= least && count <= most;
}

// --- The commands that wait ---

QCoro::Task<void> edit(InlineHooks hooks, QStringList args, QString app, bool allowAll, LocalBridge::Reply reply)
{
    const std::optional<VaultEntry> item = named(args, liveEntries(hooks));
    if (!item)
        co_return reply(error(notFound));
    bool whole = false;
    // `whole` stays false when there are fewer than three arguments and when the version is not a
    // whole number, so the one check below covers both.
    const qint64 version = args.size() >= 3 ? args.at(1).toLongLong(&whole) : 0;
    if (!whole)
        co_return reply(error(QStringLiteral("Say the item, its version and the change.")));
    // The app must have seen the item as it is now. If it read version 4 and the item is at 5,
    // nothing is saved; it gets "changed" with version 5 and the current item, from which it can
    // build a new edit.
    if (version != item->version) {
        Json stale = error(QStringLiteral("changed"));
        stale["version"] = item->version;
        stale["item"] = jsonText(VaultInline::item(*item)).toStdString();
        co_return reply(stale);
    }
    std::pair<VaultRecord, QList<Line>> change;
    try {
        // apply gives the new record together with the before and after lines, so the question
        // shows the same change that is saved.
        change = VaultInline::apply(VaultInline::Edit::fromJson(args.at(2)), item->record);
    } catch (const VaultInline::Problem& problem) {
        co_return reply(error(problem.description()));
    }
    if (!allowAll) {
        // Starts as no: without a confirmEdit hook the edit is refused, not let through.
        bool accepted = false;
        if (hooks.confirmEdit)
            accepted = co_await hooks.confirmEdit(change.second, item->record.title, app);
        if (!accepted)
            co_return reply(error(QStringLiteral("Not saved: you said Don't change.")));
    }
    const std::optional<VaultEntry> saved = co_await save(hooks, std::move(change.first), item);
    if (!saved)
        co_return reply(error(couldNotSave));
    record(QStringLiteral("edit"), item->record.title, args, app, QStringLiteral("You said Save"));
    Json answer = out(QStringLiteral("saved"));
    // The new version lets the app send its next edit without reading the item again.
    answer["version"] = saved->version;
    reply(answer);
}

// Serves both "reveal" and "edit-secret", which share the lookup, the reason and the presence
// check and part only after it. The value is shown or typed in Rariv's panel and is not put in a
// reply.
QCoro::Task<void> secret(
    InlineHooks hooks, QString command, QStringList args, QString app, bool allowAll, LocalBridge::Reply reply)
{
    const std::optional<VaultEntry> item = named(args, liveEntries(hooks));
    if (!item)
        co_return reply(error(notFound));
    // The arguments are the item, then a label, a rectangle or both. The rectangle comes last, so
    // with just two arguments the same one is tried as a place here and as a label below.
    const std::optional<QRectF> near = args.size() >= 2 ? VaultInline::rect(args.last()) : std::nullopt;
    std::optional<QString> label;
    // A second argument that reads as a rectangle is no label; secretField then gets none and
    // works from the record alone.
    if (args.size() >= 2 && !VaultInline::rect(args.at(1)))
        label = args.at(1);
    const std::optional<VaultRecord::Field> field = VaultInline::secretField(label, item->record);
    if (!field)
        co_return reply(error(QStringLiteral("That item has no such secret.")));

    const bool reveal = command == QLatin1String("reveal");
    const QString title = item->record.title;
    // The log names the secret the app asked for; a rectangle in its place is no name.
    QStringList logged {title};
    if (label)
        logged.append(*label);
    const QString reason = reveal
        ? VaultL::t(app + QStringLiteral(" wants to show ") + field->label + QStringLiteral(" for “") + title
                  + QStringLiteral("”. Rariv shows it; ") + app + QStringLiteral(" never gets it."),
              QStringLiteral("يريد ") + isolated(app) + QStringLiteral(" إظهار ") + VaultL::label(field->label)
                  + QStringLiteral(" لـ “") + isolated(title) + QStringLiteral("”. يُظهره Rariv، ولا يحصل عليه ")
                  + isolated(app) + QStringLiteral(" أبداً."))
        : VaultL::t(app + QStringLiteral(" wants to change ") + field->label + QStringLiteral(" for “") + title
                  + QStringLiteral("”. You type it in Rariv."),
              QStringLiteral("يريد ") + isolated(app) + QStringLiteral(" تغيير ") + VaultL::label(field->label)
                  + QStringLiteral(" لـ “") + isolated(title) + QStringLiteral("”. ستكتبه أنت في Rariv."));
    // The check comes before any panel opens, and its reason names the app, the field and the
    // item, so the person knows what the confirmation is for.
    if (!co_await PresenceCheck::confirmUnless(allowAll, hooks.presence, reason))
        co_return reply(error(notConfirmed));
    touched(hooks);

    if (reveal) {
        SecretPanel::reveal(*field, *item, near);
        BridgeAccess::record(command, logged, app, presenceHow);
        co_return reply(out(QStringLiteral("shown")));
    }
    // None means that the person typed nothing to save, which is answered apart from a failed
    // save.
    std::optional<QString> typed = co_await SecretPanel::edited(*field, *item, near);
    if (!typed)
        co_return reply(error(QStringLiteral("Not changed.")));
    // The item as it is now: it may have changed, or gone, while the person typed.
    const std::optional<VaultEntry> current = named({item->id.toString(QUuid::WithoutBraces)}, liveEntries(hooks));
    if (!current) {
        // Each way out after typing first fills `typed` with zeros; a new return added below must
        // do the same.
        typed->fill(QLatin1Char('\0'));
        co_return reply(error(couldNotSave));
    }
    VaultRecord changed;
    try {
        changed = VaultInline::setSecret(*typed, field->label, current->record, now(hooks));
    } catch (const VaultInline::Problem&) {
        typed->fill(QLatin1Char('\0'));
        co_return reply(error(QStringLiteral("Couldn't change that.")));
    }
    typed->fill(QLatin1Char('\0'));
    // Saves over the entry read after typing, not the one found at the start, so other changes
    // made meanwhile are kept.
    const std::optional<VaultEntry> saved = co_await save(hooks, std::move(changed), current);
    if (!saved)
        co_return reply(error(couldNotSave));
    BridgeAccess::record(command, logged, app, presenceHow);
    Json answer = out(QStringLiteral("saved"));
    answer["version"] = saved->version;
    reply(answer);
}

// Saves twice: first the login with an empty password, then the same entry with the typed or made
// one. The panel works on a saved entry, which is why the first save cannot wait for the password.
QCoro::Task<void> newLogin(InlineHooks hooks, QStringList args, QString app, bool allowAll, LocalBridge::Reply reply)
{
    const QString title = trimBlanks(args.value(0));
    const QString user = args.value(1);
    const QString website = args.value(2);
    // Only the title must be there; user name and website may be empty. The title is measured
    // after trimming, so one of blanks alone is refused.
    if (!within(title, 1, 120) || !within(user, 0, 200) || !within(website, 0, 300))
        co_return reply(error(QStringLiteral("Say what the login is for.")));
    const QString reason = VaultL::t(app + QStringLiteral(" wants to add a login for “") + title
            + QStringLiteral("”. You type the password in Rariv; ") + app + QStringLiteral(" never sees it."),
        QStringLiteral("يريد ") + isolated(app) + QStringLiteral(" إضافة بيانات دخول لـ “") + isolated(title)
            + QStringLiteral("”. ستكتب كلمة المرور في Rariv، ولا يراها ") + isolated(app) + QStringLiteral(" أبداً."));
    if (!co_await PresenceCheck::confirmUnless(allowAll, hooks.presence, reason))
        co_return reply(error(notConfirmed));
    touched(hooks);

    VaultRecord login(VaultRecord::Kind::login, title,
        QList<VaultRecord::Field> {{QStringLiteral("Website"), website}, {QStringLiteral("Username"), user},
            {QStringLiteral("Password"), QString(), true}},
        QString());
    // From here on the login exists in the vault, whatever happens to the password. The two early
    // "saved" answers below mean just that, and carry no "made".
    const std::optional<VaultEntry> saved = co_await save(hooks, std::move(login), std::nullopt);
    if (!saved)
        co_return reply(error(couldNotAdd));
    const std::optional<VaultRecord::Field> field
        = VaultInline::secretField(QStringLiteral("Password"), saved->record);
    if (!field)
        co_return reply(out(QStringLiteral("saved")));
    std::optional<QString> typed = co_await SecretPanel::edited(*field, *saved, std::nullopt);
    // Closing the panel and leaving it empty both lead to a generated password, and the answer
    // then says "made": "yes". A typed password gives "no".
    const bool made = !typed || typed->isEmpty();
    QString password = made ? PasswordMaker::make() : *typed;
    // Filling `typed` leaves `password` whole, even when it was copied from it: a QString shares
    // its characters only until one of the copies is written to.
    if (typed)
        typed->fill(QLatin1Char('\0'));
    VaultRecord withPassword;
    try {
        withPassword = VaultInline::setSecret(password, QStringLiteral("Password"), saved->record, now(hooks));
    } catch (const VaultInline::Problem&) {
        password.fill(QLatin1Char('\0'));
        co_return reply(out(QStringLiteral("saved")));
    }
    password.fill(QLatin1Char('\0'));
    // Passing `saved` makes this a change to the login just added instead of a second login.
    const std::optional<VaultEntry> second = co_await save(hooks, std::move(withPassword), saved);
    if (!second)
        co_return reply(error(couldNotSave));
    record(QStringLiteral("new-login"), title, args, app, presenceHow);
    Json answer = out(QStringLiteral("saved"));
    answer["made"] = made ? "yes" : "no";
    reply(answer);
}

// Asks for no confirmation, whether the card is new or already there, which is why it takes no
// allowAll.
QCoro::Task<void> saveMembership(InlineHooks hooks, QStringList args, QString app, LocalBridge::Reply reply)
{
    const QString programme = trimBlanks(args.value(0));
    const QString number = trimBlanks(args.value(1));
    const QString tier = trimBlanks(args.value(2));
    const QString website = trimBlanks(args.value(3));
    const QString member = trimBlanks(args.value(4));
    // Only the programme's name is required. One value that is too long refuses the whole card,
    // and nothing is cut to fit.
    if (!within(programme, 1, 120) || !within(number, 0, 60) || !within(tier, 0, 60) || !within(website, 0, 300)
        || !within(member, 0, 120))
        co_return reply(error(QStringLiteral("Say the programme.")));

    // A card is the same when programme and member match, ignoring case: "Air Club" for Ann and
    // for Ben are two cards, "air club" for ann is the first again. A card without a Member field
    // matches an empty member. Trashed cards are searched too, and the first match is taken.
    std::optional<VaultEntry> existing;
    for (const VaultEntry& entry : allEntries(hooks)) {
        if (entry.record.kind == VaultRecord::Kind::membership && entry.record.title.toLower() == programme.toLower()
            && entry.record.value(QStringLiteral("Member")).value_or(QString()).toLower() == member.toLower()) {
            existing = entry;
            break;
        }
    }
    // Starting from the existing record keeps what it holds besides its fields, such as the title
    // as first written.
    VaultRecord card = existing ? existing->record
                                : VaultRecord(VaultRecord::Kind::membership, programme, QList<VaultRecord::Field> {});
    // The whole list is written anew, so an argument left out clears its field on an existing
    // card.
    card.fields = {{QStringLiteral("Programme"), programme}, {QStringLiteral("Member"), member},
        {QStringLiteral("Number"), number}, {QStringLiteral("Tier"), tier}, {QStringLiteral("Website"), website}};
    const std::optional<VaultEntry> saved = co_await save(hooks, std::move(card), existing);
    if (!saved)
        co_return reply(error(existing ? couldNotSave : couldNotAdd));
    // Only a new card is logged, and its answer has no version; an update answers with the new
    // version.
    if (!existing) {
        BridgeAccess::record(QStringLiteral("save-membership"), {programme}, app, QStringLiteral("Saved from ") + app);
        co_return reply(out(QStringLiteral("saved")));
    }
    Json answer = out(QStringLiteral("saved"));
    answer["version"] = saved->version;
    reply(answer);
}

QCoro::Task<void> signIn(InlineHooks hooks, QStringList args, QString app, bool allowAll, LocalBridge::Reply reply)
{
    const std::optional<VaultEntry> login = named(args, liveEntries(hooks));
    // An item of another kind gets the same answer as a name that was not found.
    if (!login || login->record.kind != VaultRecord::Kind::login)
        co_return reply(error(QStringLiteral("No login called that in your Rariv.")));
    const std::optional<QUrl> page = VaultInline::loginPage(login->record);
    const std::optional<QString> password = login->record.value(QStringLiteral("Password"));
    // An empty password, as new-login leaves until its second save, is refused before the person
    // is asked anything.
    if (!page || !password || password->isEmpty())
        co_return reply(error(QStringLiteral("That login has no website or password to sign in with.")));
    // A missing hook counts as not trusted.
    const bool trusted = hooks.accessibilityTrusted && hooks.accessibilityTrusted();
    if (!trusted && !allowAll)
        co_return reply(error(QStringLiteral(
            "To sign you in, turn on assistive technologies in your desktop's accessibility settings, then try again.")));

    // The site is used both in the question and in the answers, so the app hears of the same site
    // the person was shown.
    const QString site = VaultSites::site(page->toString()).value_or(page->host());
    // The item's title stands in when the login has no Username field; one that is there but empty
    // is used as it is.
    const QString name = login->record.value(QStringLiteral("Username")).value_or(login->record.title);
    const QString reason = VaultL::t(app + QStringLiteral(" wants to sign you in to ") + site + QStringLiteral(" as ")
            + name + QStringLiteral(". Rariv types it; ") + app + QStringLiteral(" never sees it."),
        QStringLiteral("يريد ") + isolated(app) + QStringLiteral(" تسجيل دخولك إلى ") + isolated(site)
            + QStringLiteral(" باسم ") + isolated(name) + QStringLiteral(". يكتبه Rariv، ولا يراه ") + isolated(app)
            + QStringLiteral(" أبداً."));
    // Capturing by reference holds across the waits, because `site` lives in this coroutine's own
    // frame as the lambda does.
    auto withSite = [&site](Json answer) {
        answer["site"] = site.toStdString();
        return answer;
    };
    if (allowAll) {
        touched(hooks);
        record(QStringLiteral("sign-in"), login->record.title, args, app, presenceHow);
        co_return reply(withSite(out(QStringLiteral("opened"))));
    }
    if (!co_await PresenceCheck::confirmUnless(false, hooks.presence, reason))
        co_return reply(error(notConfirmed));
    touched(hooks);
    // Logged once the person has confirmed and before the browser is tried, so an attempt that
    // then fails is in the log too.
    record(QStringLiteral("sign-in"), login->record.title, args, app, presenceHow);
    const std::optional<QString> browser = args.size() >= 2 ? std::optional<QString>(args.at(1)) : std::nullopt;
    // Starts as a failure: if no hook is set, this text is the answer. A hook that succeeds
    // replaces it with none.
    std::optional<QString> problem = QStringLiteral("The browser didn't open the page.");
    if (hooks.openAndSignIn)
        problem = co_await hooks.openAndSignIn(*login, *page, browser);
    if (problem)
        co_return reply(withSite(error(*problem)));
    reply(withSite(out(QStringLiteral("filled"))));
}

} // namespace

namespace InlineBridge {

// Each branch returns right after it has used or moved `reply`, so the last line still holds an
// unused one for an unknown command. A new branch must do the same, or the app would be answered
// twice.
void handle(const InlineHooks& hooks, const QString& command, const QStringList& args, const QString& app,
    bool allowAll, LocalBridge::Reply reply)
{
    const QList<VaultEntry> live = liveEntries(hooks);
    // Listing items and asking for changes leave no trace in the activity log; reading a single
    // item does.
    if (command == QLatin1String("items"))
        return reply(out(jsonText(VaultInline::items(live, args))));
    if (command == QLatin1String("item")) {
        const std::optional<VaultEntry> item = named(args, live);
        if (!item)
            return reply(error(notFound));
        record(command, item->record.title, args, app, QStringLiteral("Always allowed"));
        return reply(out(jsonText(VaultInline::item(*item))));
    }
    if (command == QLatin1String("changes")) {
        // Without an argument there is no start date. The list passed on includes trashed entries,
        // so that a removal can be reported as a change.
        const std::optional<double> since
            = VaultInline::date(args.isEmpty() ? std::nullopt : std::optional<QString>(args.first()));
        return reply(out(jsonText(VaultInline::changes(allEntries(hooks), since, now(hooks)))));
    }
    // The waiting commands run as tasks that finish on their own; each answers once.
    if (command == QLatin1String("edit")) {
        // The coroutines take hooks, arguments and app name by value: handle returns at their
        // first wait, and the references it was given may end soon after.
        detach(edit(hooks, args, app, allowAll, std::move(reply)));
        return;
    }
    if (command == QLatin1String("reveal") || command == QLatin1String("edit-secret")) {
        detach(secret(hooks, command, args, app, allowAll, std::move(reply)));
        return;
    }
    if (command == QLatin1String("new-login")) {
        detach(newLogin(hooks, args, app, allowAll, std::move(reply)));
        return;
    }
    if (command == QLatin1String("save-membership")) {
        detach(saveMembership(hooks, args, app, std::move(reply)));
        return;
    }
    if (command == QLatin1String("sign-in")) {
        detach(signIn(hooks, args, app, allowAll, std::move(reply)));
        return;
    }
    reply(error(QStringLiteral("Unknown command.")));
}

QString shownValue(const QString& value)
{
    if (value.isEmpty())
        return VaultL::t(QStringLiteral("(empty)"), QStringLiteral("(فارغ)"));
    QString line = value;
    // Each change takes one line in the question, so line breaks inside a value become blanks.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Up to 80 characters are shown whole. A longer value keeps its first 77 and gets an ellipsis,
    // so 81 characters become 78.
    if (VaultInline::characters(line) <= 80)
        return line;
    // Cut at a character boundary the person sees, never inside one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    qsizetype end = 0;
    for (int i = 0; i < 77; ++i)
        end = finder.toNextBoundary();
    return line.left(end) + QStringLiteral("…");
}

QString confirmTitle(const QString& title, const QString& app)
{
    return VaultL::t(QStringLiteral("Let ") + app + QStringLiteral(" change “") + title + QStringLiteral("”?"),
        QStringLiteral("هل تسمح لـ ") + isolated(app) + QStringLiteral(" بتغيير “") + isolated(title)
            + QStringLiteral("”؟"));
}

// One line for each changed field, such as "Username: ann  →  ben", then the advice to the person.
// Values go through shownValue, so a long one is shortened here although all of it is saved.
QString confirmDetail(const QList<Line>& lines)
{
    QStringList shown;
    for (const Line& line : lines)
        shown.append(VaultL::label(line.label) + QStringLiteral(": ") + shownValue(line.before) + QStringLiteral("  →  ")
            + shownValue(line.after));
    return shown.join(QLatin1Char('\n'))
        + VaultL::t(QStringLiteral("\n\nThe old values stay in Rariv's history of this item. Save only if you just "
                                   "asked for this."),
            QStringLiteral("\n\nتبقى القيم القديمة في سجل هذا العنصر في Rariv. احفظ فقط إن كنت قد طلبت هذا للتو."));
}

QNAlertDialog* makeConfirm(const QList<Line>& lines, const QString& title, const QString& app, QWidget* parent)
{
    QNAlertDialog* alert = QNAlert::make(confirmTitle(title, app), confirmDetail(lines),
        VaultL::t(QStringLiteral("Save change"), QStringLiteral("احفظ التغيير")),
        VaultL::t(QStringLiteral("Don't change"), QStringLiteral("لا تغيّر")), false, QNTone::warn, parent);
    // As tall as its wrapped lines are at its width, so no line of the change is cut.
    const int width = qMax(520, alert->layout()->minimumSize().width());
    // The width is settled first, at least 520, because the height of wrapped text depends on it.
    alert->setMinimumWidth(width);
    alert->resize(width, alert->heightForWidth(width));
    return alert;
}

QCoro::Task<bool> confirmEdit(QList<Line> lines, QString title, QString app, QWidget* window)
{
    const int response = co_await QNAlert::answerOf(makeConfirm(lines, title, app, window), window);
    // Only the first button means yes; any other response counts as no.
    co_return response == QNAlertDialog::firstButton;
}

// Runs on each change of the session. Posts the notice that items changed, unless the bridge is
// offline, and closes the secret panels once the vault is locked, so no secret stays on screen.
QMetaObject::Connection startNotices(VaultSession& session)
{
    // The session is also the context object, so Qt drops the connection when it is destroyed and
    // the captured reference cannot be used after that.
    return QObject::connect(&session, &VaultSession::VaultSessionChanged, &session, [&session] {
        if (!BridgeAccess::offline())
            NoticeCenter::shared().post(VaultInline::changedNotice);
        if (!session.isUnlocked())
            SecretPanel::closeAll();
    });
}

// The hooks of the running app. Tests or other hosts can hand install their own set, as the
// commands reach these parts through the hooks alone.
InlineHooks appHooks()
{
    InlineHooks hooks;
    hooks.session = [] { return &VaultSession::shared(); };
    hooks.presence = [](QString reason) { return PresenceCheck::shared().confirm(std::move(reason)); };
    // The main window is brought up first so that the question has a visible parent; without a
    // delegate the parent is null. The lambda captures nothing, and should stay so: captures of a
    // coroutine lambda live in the lambda object, not in the coroutine's frame, and could be gone
    // after a wait.
    hooks.confirmEdit = [](QList<Line> lines, QString title, QString app) -> QCoro::Task<bool> {
        QWidget* window = nullptr;
        if (AppDelegate* delegate = AppDelegate::shared()) {
            delegate->showMain();
            window = delegate->mainWindow();
        }
        co_return co_await confirmEdit(std::move(lines), std::move(title), std::move(app), window);
    };
    // The fill engine reads the desktop's fields and signs in in a browser.
    hooks.accessibilityTrusted = FillLaunch::desktopReady;
    hooks.openAndSignIn = FillLaunch::openAndSignIn;
    return hooks;
}

const InlineHooks& installedHooks()
{
    return FamilyHooks<InlineHooks>::installed();
}

void install(InlineHooks hooks)
{
    // The handler holds what put returns and passes the hooks on from there. Installing again
    // replaces both the handler and the stored hooks.
    LocalBridge::families().inlineItems = [hooks = FamilyHooks<InlineHooks>::put(std::move(hooks))](
                                              const LocalBridge::Routed& routed, LocalBridge::Reply reply) {
        handle(*hooks, routed.request.command, routed.request.args, routed.name, routed.allowAll, std::move(reply));
    };
}

void remove()
{
    // The handler goes before the hooks, so no new command is routed to hooks that are being
    // cleared. Commands already waiting carry on with their own copies.
    LocalBridge::families().inlineItems = nullptr;
    FamilyHooks<InlineHooks>::clear();
}

} // namespace InlineBridge

RARIV_INSTALLED(InlineBridge::installedHooks())
