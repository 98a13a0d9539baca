/*
 * Works out what the main window lists for a vault: the rows of a shelf, the matches of a search,
 * their sections, the chips and menus with their counts, and the words for an empty list.
 * shelfList() picks rows from a snapshot, filterKind() narrows them to one kind and sections()
 * puts them under headings. search() takes its texts from SearchTexts, which prepare() can build
 * ahead on another thread and inOrder() then collects. Texts, bit summaries and traits are
 * parallel lists, the vault's own entries first and the shared ones after, so one index must mean
 * the same entry in each.
 */
#include "window/MainList.h"

#include "app/launch/AppConfig.h"
#include "app/main/EntryRow.h"
#include "core/sites/VaultBrands.h"
#include "core/sites/VaultCategory.h"
#include "text/ShownText.h"
#include "text/VaultL.h"
#include "core/logins/VaultSmartList.h"
#include "core/records/VaultText.h"

#include <QCollator>
#include <QtConcurrent/QtConcurrentRun>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <array>
#include <string_view>
#include <vector>

// Turns the findings, which list entries per problem, into a list of problems per entry id. Each
// list keeps the order of the findings. It has to run again whenever findings change, because
// nothing here notices that by itself.
void MainData::indexProblems()
{
    // Without this a second run would append every problem once more, and isOnlyOld(), which asks
    // for exactly one problem, would stop matching.
    problems.clear();
    for (const VaultHealth::Finding& finding : findings)
        for (const VaultEntry& entry : finding.entries)
            problems[entry.id].append(finding.problem);
}

// Asks whether this very object lies inside one of the three lists, by its address. A copy of an
// entry with the same id gives false.
bool MainData::holds(const VaultEntry& entry) const
{
    // The range includes the first element and leaves out the end, so an empty list holds nothing.
    // std::less gives pointers into unrelated arrays a defined order, which a plain < does not.
    const auto within = [&](const QList<VaultEntry>& list) {
        return std::less_equal<const VaultEntry*>()(list.constData(), &entry)
            && std::less<const VaultEntry*>()(&entry, list.constData() + list.size());
    };
    return within(entries) || within(incoming) || within(macTrash);
}

namespace MainList {

namespace {

// These two spaces are not apps: countShelves() takes them out of its counts, so neither becomes
// an item under "From your apps".
const QString vaultSpace = QStringLiteral("vault");
const QString trashBackupSpace = QStringLiteral("mac-trash");

using VaultL::lt;

bool live(const VaultEntry& e)
{
    return !e.trashed;
}

// `hold` must own the list that `entry` is in, since it is what keeps the entry alive for as long
// as the row exists. That is the snapshot for entries read from it, and the separately made list
// for a smart shelf.
Row rowOf(const VaultEntry& entry, const std::shared_ptr<const void>& hold)
{
    return Row::ofEntry(entry, hold);
}

// Goes through the vault's own entries only, leaves out the Trash and keeps vault order. Shelves
// that also show entries shared by others append those from `incoming` themselves.
template <class Test> QList<Row> own(const Data& data, Test test)
{
    QList<Row> rows;
    for (const VaultEntry& e : data->entries)
        if (live(e) && test(e))
            rows.append(rowOf(e, data));
    return rows;
}

// By title in plain string order; equal titles keep their order.
void byTitle(QList<Row>& rows)
{
    std::stable_sort(rows.begin(), rows.end(),
        [](const Row& a, const Row& b) { return a.entry().record.title < b.entry().record.title; });
}

// An entry whose single problem is its age stays off the health shelf. With old and weak together
// the list has two items, so the entry is shown; an empty list gives false too, which is why
// callers test for that separately.
bool isOnlyOld(const QList<VaultHealth::Problem>& problems)
{
    return problems.size() == 1 && problems.first() == VaultHealth::Problem::old;
}

// The problem an entry is grouped under on the health shelf. Empty when there are no problems or
// when age is the only one.
std::optional<VaultHealth::Problem> firstNotOld(const QList<VaultHealth::Problem>& problems)
{
    for (const auto p : problems)
        if (p != VaultHealth::Problem::old)
            return p;
    return std::nullopt;
}

// When each entry last signed in, the settings read once for the whole list.
VaultSmartList::LastUsed usesOf(const MainSeams& seams)
{
    // Shared, so that copies of the returned function read one hash instead of copying it. Without
    // a lastUses callback the hash is empty and each entry counts as having no known use.
    auto uses = std::make_shared<const QHash<QUuid, double>>(seams.lastUses ? seams.lastUses() : QHash<QUuid, double>());
    return [uses](const QUuid& id) -> std::optional<double> {
        const auto it = uses->constFind(id);
        return it == uses->constEnd() ? std::nullopt : std::optional<double>(*it);
    };
}

} // namespace

// Fills two lists: `entries` for vault entries, and `extra` for rows that are not entries, such as
// one-time shares, links and requests. A category or smart list key that is not recognised gives
// an empty result, not an error. `now` matters only to the smart lists.
Listed shelfList(const Data& data, const Shelf& shelf, const MainSeams& seams, double now)
{
    using C = Shelf::Case;
    Listed out;
    switch (shelf.which) {
    case C::provider:
        // Compared as optionals, so an entry without a provider never matches, not even a shelf
        // whose text is empty.
        out.entries
            = own(data, [&](const VaultEntry& e) { return e.record.provider() == std::optional<QString>(shelf.text); });
        byTitle(out.entries);
        break;
    case C::brand:
        out.entries = own(data, [&](const VaultEntry& e) { return VaultBrands::brand(e.record) == shelf.text; });
        byTitle(out.entries);
        break;
    case C::project:
        out.entries = own(data, [&](const VaultEntry& e) { return e.record.project == shelf.text; });
        byTitle(out.entries);
        break;
    case C::kind:
        out.entries = own(data, [&](const VaultEntry& e) { return e.record.kind == shelf.kind; });
        break;
    case C::place:
        out.entries = own(data, [&](const VaultEntry& e) { return e.record.place == shelf.place; });
        break;
    case C::app:
        out.entries = own(data, [&](const VaultEntry& e) { return e.space == shelf.text; });
        break;
    case C::category: {
        const auto category = fromRaw<VaultCategory>(shelf.text);
        if (!category)
            break;
        // Only logins have a category here. countShelves() counts categories by the same rule, so
        // the menu's numbers and this list need to change together.
        out.entries = own(data, [&](const VaultEntry& e) {
            return e.record.kind == Kind::login && VaultCategories::of(e.record) == *category;
        });
        // Sort keys are made once per title, not once per comparison.
        QCollator collator;
        // Unlike byTitle(), which puts "Zoo" before "apple" because capitals come first in plain
        // string order, this ignores case and puts "apple" first. Titles that compare equal keep
        // their vault order through the stable sort.
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QList<std::pair<QCollatorSortKey, Row>> keyed;
        keyed.reserve(out.entries.size());
        for (const Row& row : std::as_const(out.entries))
            keyed.append({collator.sortKey(row.entry().record.title), row});
        std::stable_sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        out.entries.clear();
        for (const auto& [key, row] : keyed)
            out.entries.append(row);
        break;
    }
    case C::smart: {
        const auto list = VaultSmartList::fromKey(shelf.text);
        if (!list)
            break;
        // Shares its storage with the snapshot until the append below, which gives `all` a copy of
        // its own and leaves the snapshot untouched.
        QList<VaultEntry> all = data->entries;
        if (!data->incoming.isEmpty())
            all.append(data->incoming);
        // The members come back as a new list that the snapshot does not own. The rows therefore
        // hold this list; holding `data` would let the entries go as soon as this function
        // returned.
        auto members = std::make_shared<const QList<VaultEntry>>(list->members(all, usesOf(seams), data->findings, now));
        for (const VaultEntry& e : *members)
            out.entries.append(rowOf(e, members));
        break;
    }
    // Neither shelf gets rows from this function: both lists stay empty.
    case C::overview:
    case C::macTrash:
        break;
    case C::everything:
        out.entries = own(data, [](const VaultEntry&) { return true; });
        break;
    case C::favourites:
        out.entries = own(data, [](const VaultEntry& e) { return e.record.favourite.value_or(false); });
        break;
    case C::family: {
        out.entries = own(data, [](const VaultEntry& e) { return e.record.family.value_or(false); });
        // Without the callback there are no family emails, and only the person's own family
        // entries are listed. A shared entry with no sender is looked up as an empty email, so it
        // joins only if the email list itself holds an empty one.
        const QStringList emails = seams.familyEmails ? seams.familyEmails() : QStringList();
        for (const VaultEntry& e : data->incoming)
            if (emails.contains(e.sharedBy ? e.sharedBy->email : QString()))
                out.entries.append(rowOf(e, data));
        break;
    }
    case C::shared: {
        QList<OnceShare> once = data->once;
        // Puts the share with the highest `shared` value first. The sort works on a copy because
        // the snapshot is read by others and must not change.
        std::stable_sort(once.begin(), once.end(), [](const auto& a, const auto& b) { return a.shared > b.shared; });
        for (const auto& share : once)
            out.extra.append(Row::ofOnce(share));
        for (const VaultEntry& e : data->incoming)
            out.entries.append(rowOf(e, data));
        break;
    }
    case C::links:
        for (const auto& link : data->links)
            out.extra.append(Row::ofLink(link));
        break;
    case C::requests:
        // Requests in `asked` come before those in `asking`, and the flag is what tells the row
        // which of the two it is.
        for (const auto& request : data->asked)
            out.extra.append(Row::ofRequest(request, false));
        for (const auto& request : data->asking)
            out.extra.append(Row::ofRequest(request, true));
        break;
    case C::health: {
        for (const VaultEntry& e : data->entries) {
            const auto problems = data->problemsOf(e);
            if (!problems.isEmpty() && !isOnlyOld(problems))
                out.entries.append(rowOf(e, data));
        }
        // Orders by the number of each entry's first problem, with ties in vault order. first()
        // needs a list that is not empty, which the filter above has made sure of. sections()
        // relies on this order, since it puts its groups in the order their rows appear.
        std::stable_sort(out.entries.begin(), out.entries.end(), [&](const Row& a, const Row& b) {
            return int(data->problemsOf(a.entry()).first()) < int(data->problemsOf(b.entry()).first());
        });
        break;
    }
    case C::trash:
        for (const VaultEntry& e : data->entries)
            if (e.trashed)
                out.entries.append(rowOf(e, data));
        break;
    }
    return out;
}

void filterKind(Listed& listed, const Shelf& shelf, std::optional<Kind> kindFilter)
{
    // Shelves without kind chips keep all their rows, even if a filter is still set from before.
    // Rows in `extra` are never filtered, as only entries are looked at below.
    if (!kindFilter || !shelf.isChipShelf())
        return;
    listed.entries.removeIf([&](const Row& row) { return row.kind() != *kindFilter; });
}

// --- Search ---

QString SearchTexts::build(const VaultEntry& entry)
{
    // Everything one entry can be found by, joined into a single string. The spaces between the
    // parts keep the end of a title and the start of the notes from reading as one word.
    const VaultRecord& r = entry.record;
    QStringList parts {r.title, r.notes, r.file ? r.file->name : QString(), r.project.value_or(QString()),
        // A key's provider is often not typed anywhere: it is read from the key's own shape.
        r.provider().value_or(QString()), VaultRecord::name(r.kind), VaultRecord::shown(r.kind),
        entry.sharedBy ? entry.sharedBy->email : QString()};
    // The value of a field marked secret stays out, so it neither matches a search nor lies in the
    // kept texts.
    for (const VaultRecord::Field& field : r.fields)
        if (!field.secret)
            parts.append(field.value);
    // search() compares characters exactly, so the words passed to it must be in the same form as
    // this result. Held::of() also gives bits to lowercase a to z only.
    return VaultText::searchable(parts.join(QLatin1Char(' ')));
}

const QString& SearchTexts::text(const VaultEntry& entry)
{
    // A text is kept per entry id together with the version it was made from, and an edited entry
    // replaces its old text. The returned reference points into the hash, so copy the string
    // before the hash changes again.
    auto it = m_texts.find(entry.id);
    if (it == m_texts.end() || it->first != entry.version)
        it = m_texts.insert(entry.id, {entry.version, build(entry)});
    return it->second;
}

SearchTexts::Held SearchTexts::Held::of(QStringView text)
{
    // Sums up a text in bits, so that most texts can be ruled out without reading them. Letters
    // take bits 0 to 25 and digits bits 26 to 35: "ab1" sets bits 0, 1 and 27, and the pairs "ab"
    // and "b1". A missing bit proves that the text lacks something; a set pair bit proves nothing,
    // because different pairs can share one.
    Held held;
    char16_t before = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= u'a' && u <= u'z')
            held.characters |= quint64(1) << (u - u'a');
        else if (u >= u'0' && u <= u'9')
            held.characters |= quint64(1) << (26 + u - u'0');
        // The first character has none before it, so a text of one character sets no pair bit.
        if (i > 0) {
            // The pair's top eight bits of a multiplicative hash: letters that differ by one
            // land far apart.
            const quint32 bit = ((quint32(before) << 16 | u) * 0x9E3779B1u) >> 24;
            // The eight bits choose one of 256 places: the upper two pick the 64-bit word and the
            // lower six the bit within it. A value of 200 is thus bit 8 of pairs[3].
            held.pairs[bit >> 6] |= quint64(1) << (bit & 63);
        }
        before = u;
    }
    return held;
}

SearchTexts::Held& SearchTexts::Held::operator|=(const Held& other)
{
    // Joins two summaries into one that asks for everything either asked for. search() joins those
    // of all its words this way and then tests each text once, not once per word.
    characters |= other.characters;
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i] |= other.pairs[i];
    return *this;
}

// Reuses the texts of entries whose version did not change; the snapshot is immutable and the
// hash a copy of its own, so this may run on any thread.
SearchTexts::Prepared SearchTexts::ordered(const Data& data, Texts texts)
{
    // Gets new texts filled only from this snapshot, so texts of entries that are gone or in the
    // Trash are not carried along.
    Prepared out;
    out.texts.reserve(data->entries.size() + data->incoming.size());
    out.order.reserve(data->entries.size() + data->incoming.size());
    const auto textOf = [&](const VaultEntry& e) {
        auto it = texts.constFind(e.id);
        const QString text = it != texts.cend() && it->first == e.version ? it->second : build(e);
        out.texts.insert(e.id, {e.version, text});
        return text;
    };
    // An entry in the Trash gets an empty text in place of being left out, so that positions stay
    // aligned. With five own entries, index 7 is incoming[2], whether or not one of the five is in
    // the Trash.
    for (const VaultEntry& e : data->entries)
        out.order.append(live(e) ? textOf(e) : QString());
    for (const VaultEntry& e : data->incoming)
        out.order.append(textOf(e));
    out.held.reserve(out.order.size());
    for (qsizetype i = 0; i < out.order.size(); ++i)
        out.held.append(Held::of(out.order[i]));
    out.traits = traitsOf(data);
    return out;
}

QList<Row::Traits> SearchTexts::traitsOf(const Data& data)
{
    // Entries in the Trash are included, though no search shows them, because traits are looked up
    // by the same index as the texts.
    QList<Row::Traits> traits;
    traits.reserve(data->entries.size() + data->incoming.size());
    for (const QList<VaultEntry>* entries : {&data->entries, &data->incoming})
        for (const VaultEntry& e : *entries)
            traits.append(Row::Traits::of(e));
    return traits;
}

void SearchTexts::prepare(const Data& data)
{
    // Nothing to do without a snapshot, or when this one is already in use or on its way.
    // Snapshots are told apart by pointer, so a new one with equal content is prepared again.
    if (!data || data == m_ordered || data == m_preparing)
        return;
    // The last search's rows hold the snapshot they were made from: a new one lets it go.
    m_lastWords.clear();
    m_lastMatched.clear();
    m_lastAt.clear();
    m_lastRows.clear();
    m_preparing = data;
    // The task gets its own reference to the snapshot and its own copy of the texts, and touches
    // no member from the other thread. If an earlier task is still running, its future is replaced
    // here without waiting, and its result is dropped.
    m_prepared = QtConcurrent::run([data, texts = m_texts] { return ordered(data, texts); });
}

// Makes the order, summaries and traits belong to `data` and returns the texts in that order.
// search() calls this before it reads m_held, m_traits or the last matches, all of which would
// otherwise still describe the previous snapshot.
const SearchTexts::Order& SearchTexts::inOrder(const Data& data)
{
    if (m_ordered == data)
        return m_order;
    if (m_preparing == data) {
        // Waits if the task has not finished yet, so a search typed right after a change can pause
        // here.
        Prepared prepared = m_prepared.result();
        m_texts = std::move(prepared.texts);
        m_order = std::move(prepared.order);
        m_held = std::move(prepared.held);
        m_traits = std::move(prepared.traits);
    } else {
        // This snapshot was not prepared, so the same lists are built here on the calling thread.
        // text() still reuses what is known of unchanged entries. The three lists must come out
        // just as ordered() makes them, with an empty text for each entry in the Trash.
        m_order = Order();
        m_order.reserve(data->entries.size() + data->incoming.size());
        for (const VaultEntry& e : data->entries)
            m_order.append(live(e) ? text(e) : QString());
        for (const VaultEntry& e : data->incoming)
            m_order.append(text(e));
        m_held.clear();
        m_held.reserve(m_order.size());
        for (qsizetype i = 0; i < m_order.size(); ++i)
            m_held.append(Held::of(m_order[i]));
        m_traits = traitsOf(data);
    }
    // Lets go of the future's result as well as the pointer, which would keep the snapshot alive
    // after a newer one replaces it.
    m_preparing.reset();
    m_prepared = {};
    m_ordered = data;
    // The last matches are indexes into the previous order and the last rows hold the previous
    // snapshot. If they stayed, the next search would narrow down from the wrong entries.
    m_lastWords.clear();
    m_lastMatched.clear();
    m_lastAt.clear();
    m_lastRows.clear();
    return m_order;
}

namespace {
// A word looked for inside texts: each text is scanned for one character of it, by the
// vectorised scan for a single character, and the word compared only where that character
// stands. The character is the word's rarest by the usual frequency of letters (any other
// character is rarer still), so that few places are compared: "example" is found by its "x".
struct Sought {
    // Must hold at least one character, because at() reads the one at `anchor` without checking.
    QString word;
    qsizetype anchor = 0;

    explicit Sought(const QString& w)
        : word(w)
    {
        static constexpr std::u16string_view common = u"etaoinsrhldcumfpgwybvkxjqz";
        qsizetype rank = -1;
        for (qsizetype i = 0; i < word.size(); ++i) {
            // The place in `common` is the rank, from 0 for "e" to 25 for "z", and a character not
            // in it ranks 26. In "wifi7" the "w" has 17 and the "7" has 26, so the anchor is index
            // 4.
            const size_t at = common.find(word[i].unicode());
            const qsizetype r = at == std::u16string_view::npos ? qsizetype(common.size()) : qsizetype(at);
            // Only a higher rank moves the anchor, so among equals the first one stays: "2024"
            // keeps index 0.
            if (r > rank) {
                rank = r;
                anchor = i;
            }
        }
    }

    bool in(QStringView text) const { return at(text) >= 0; }

    // Where the word first stands in the text, looked for from `start` on (where it may stand
    // first, when that is known); -1 when it is not there.
    qsizetype at(QStringView text, qsizetype start = -1) const
    {
        const qsizetype size = word.size();
        // Read in place first: a word grown by a letter at its end mostly stands where it stood.
        if (start >= 0 && start + size <= text.size()
            && std::memcmp(text.data() + start, word.constData(), size_t(size) * sizeof(QChar)) == 0)
            return start;
        // From here on the word is split around its anchor. The anchor itself is matched by the
        // scan, so only the parts before and after it are left to compare.
        const QChar mark = word[anchor];
        const QStringView before = QStringView(word).first(anchor);
        const QStringView after = QStringView(word).sliced(anchor + 1);
        // The anchor can stand only where the whole word fits around it.
        qsizetype from = std::max<qsizetype>(start, 0) + anchor;
        // For a text of 10 characters and a word of 4 with its anchor at 1, the last place is 10 -
        // 4 + 1 = 7, where the word covers 6 to 9. When the text is shorter than the word, `last`
        // falls below `from` and the loop does not run.
        const qsizetype last = text.size() - size + anchor;
        while (from <= last) {
            const qsizetype at = text.sliced(from, last - from + 1).indexOf(mark);
            if (at < 0)
                return -1;
            // indexOf() counted from the start of the slice, so this makes it a place in the whole
            // text again. `from` stays between the anchor and `last`, which keeps both slices
            // below inside the text.
            from += at;
            if (text.sliced(from - anchor, anchor) == before && text.sliced(from + 1, after.size()) == after)
                return from - anchor;
            // Moves on by one character only, so that a match overlapping this failed place is
            // still found.
            ++from;
        }
        return -1;
    }
};
} // namespace

QList<Row> search(const Data& data, const QStringList& words, SearchTexts& texts)
{
    // Returns the entries that hold every one of the words, in vault order with the shared ones
    // last. An empty word list matches everything outside the Trash. Each search leaves its words,
    // matches, places and rows in `texts`, where the next one picks them up.
    const SearchTexts::Order& order = texts.inOrder(data);
    // Indexes below this are the vault's own entries; from here on they count into `incoming`.
    const qsizetype own = data->entries.size();
    // A text must hold every letter and digit of every word, and every pair of characters side by
    // side in one; a word of one letter or digit is then held.
    SearchTexts::Held needed;
    std::vector<Sought> read; // the words the characters alone do not settle
    for (const QString& word : words) {
        const SearchTexts::Held of = SearchTexts::Held::of(word);
        needed |= of;
        // The bit of a single letter or digit is exact, so such a word needs no reading. A single
        // character with no bit of its own, such as "-", has to be looked for in the text.
        if (word.size() != 1 || !of.characters)
            read.emplace_back(word);
    }
    const QList<SearchTexts::Held>& held = texts.m_held;
    const auto holdsAll = [&](qsizetype i) {
        // Texts that lack a needed bit are turned away before any of them is read. Those that pass
        // must still be read for the longer words, since pair bits can collide.
        if (!held[i].covers(needed))
            return false;
        const QStringView text = order[i];
        return std::all_of(read.begin(), read.end(), [&](const Sought& word) { return word.in(text); });
    };
    // Typing on: when every word of the last search lies within one of these words, only the
    // texts that held the last words can hold these, and only those are read again, for the words
    // the last search did not have as they are (it found them in each of those texts).
    const bool narrows = !texts.m_lastWords.isEmpty()
        && std::all_of(texts.m_lastWords.begin(), texts.m_lastWords.end(), [&](const QString& old) {
               return std::any_of(words.begin(), words.end(), [&](const QString& word) { return word.contains(old); });
           });
    // Going from "bank" to "bank visa" leaves only "visa" to read, and only in the texts that held
    // "bank". Going from "visa" back to "vis" does not narrow, because "vis" also stands in texts
    // that the longer word ruled out.
    if (narrows)
        std::erase_if(read, [&](const Sought& word) { return texts.m_lastWords.contains(word.word); });
    // The matches first, so that the rows are made once into a list of their size: a short word
    // matches most of the vault, and growing the list copied every row made so far again.
    std::vector<qsizetype> matched;
    // One word, read in every text: where it stands is kept for the next key. A word that holds
    // the last one `shift` characters in can stand no earlier than `shift` before where the last
    // one first stood, so each text is read from there (a letter added at the end: read in place).
    std::vector<qsizetype> at;
    // False also for a single word that was just dropped from `read`, either because its bit
    // settles it or because it is the same as last time. No places are collected then.
    const bool placed = words.size() == 1 && read.size() == 1;
    // m_lastAt belongs to m_lastMatched item by item, so differing sizes mean that the last search
    // kept no places.
    const bool atKnown = texts.m_lastWords.size() == 1 && texts.m_lastAt.size() == texts.m_lastMatched.size();
    // From "art" to "smart" the shift is 2, so a text where "art" first stood at 9 is read from 7.
    // From "mail" to "mails" it is 0. The value -1 means that no earlier place can be used.
    const qsizetype shift = narrows && placed && atKnown ? words.first().indexOf(texts.m_lastWords.first()) : -1;
    if (placed) {
        // The most matches there can be, reserved at once so that neither list has to grow while
        // it is filled.
        const size_t most = narrows ? texts.m_lastMatched.size() : size_t(order.size());
        matched.reserve(most);
        at.reserve(most);
        const Sought& word = read.front();
        const auto look = [&](qsizetype i, qsizetype start) {
            if (!held[i].covers(needed))
                return;
            if (const qsizetype found = word.at(order[i], start); found >= 0) {
                matched.push_back(i);
                at.push_back(found);
            }
        };
        // The start is held at 0 for texts where the old word stood nearer to the beginning than
        // the shift: a place of 1 with a shift of 2 would give -1.
        if (shift >= 0)
            for (size_t k = 0; k < texts.m_lastMatched.size(); ++k)
                look(texts.m_lastMatched[k], std::max<qsizetype>(texts.m_lastAt[k] - shift, 0));
        else if (narrows)
            for (const qsizetype i : texts.m_lastMatched)
                look(i, -1);
        else
            for (qsizetype i = 0; i < order.size(); ++i)
                if (!order[i].isEmpty())
                    look(i, -1);
    } else if (narrows) {
        // Several words, or one that needs no reading: the last matches are tested again with the
        // summary of all the words, as the new ones may need more bits.
        for (const qsizetype i : texts.m_lastMatched)
            if (holdsAll(i))
                matched.push_back(i);
    } else {
        for (qsizetype i = 0; i < order.size(); ++i)
            // A Trash item has no text here and so never matches.
            if (!order[i].isEmpty() && holdsAll(i))
                matched.push_back(i);
    }
    // Most keystrokes find the very texts the last one found: its rows serve again, unmade.
    const bool same = !texts.m_lastWords.isEmpty() && matched == texts.m_lastMatched;
    // The same word again (a space typed after it) finds it where it stood.
    const bool sameWord = words == texts.m_lastWords;
    // Saved before the early return below, because the next search narrows from these words even
    // when the rows were reused.
    texts.m_lastWords = words;
    // Repeating a word empties `read`, so no new places were collected, but the old ones still fit
    // the unchanged matches and are kept. After any other search without places they are cleared,
    // since they would describe a different word.
    if (placed)
        texts.m_lastAt = std::move(at);
    else if (!sameWord)
        texts.m_lastAt.clear();
    // m_lastMatched and m_lastRows already equal what would be stored, so nothing else needs
    // updating.
    if (same)
        return texts.m_lastRows;
    QList<Row> rows;
    rows.reserve(qsizetype(matched.size()));
    // The traits were worked out with the texts, so making a row does not have to derive them from
    // the entry again.
    for (const qsizetype i : matched)
        rows.append(Row::ofEntry(i < own ? data->entries[i] : data->incoming[i - own], data, texts.m_traits[i]));
    // Moved only after the loop above, which still reads `matched`.
    texts.m_lastMatched = std::move(matched);
    texts.m_lastRows = rows;
    return rows;
}

// --- Sections ---

QList<WalletSection> sections(const QList<Row>& extra, const QList<Row>& entries, bool searching, const Shelf& shelf,
    std::optional<Kind> kindFilter, const MainData& data, const QList<Row>& recent)
{
    using C = Shelf::Case;
    QList<WalletSection> out;
    // Rows that are not entries come first. They carry the shelf's title only when entries follow
    // and the two need telling apart.
    if (!extra.isEmpty())
        out.append({entries.isEmpty() ? std::nullopt : std::optional<QString>(shelf.title()), std::nullopt, extra});

    // Grouped by problem, not by kind. An entry appears once, under its first problem other than
    // age, and is left out if it has none. While searching, this shelf is grouped by kind like the
    // others.
    if (shelf.which == C::health && !searching) {
        // The hash has no order of its own, so this list remembers in which order the problems
        // first appeared among the rows.
        QList<VaultHealth::Problem> order;
        QHash<int, QList<Row>> groups;
        for (const Row& row : entries) {
            const auto problem = firstNotOld(data.problemsOf(row.entry()));
            if (!problem)
                continue;
            if (!groups.contains(int(*problem)))
                order.append(*problem);
            groups[int(*problem)].append(row);
        }
        for (const auto problem : order)
            out.append({VaultHealth::title(problem), std::nullopt, groups.value(int(problem))});
        return out;
    }

    const QList<C> carried {C::provider, C::brand, C::kind, C::place, C::project, C::everything, C::favourites};
    // On these shelves a section also names its kind. On the others, and during a search, it has a
    // heading only.
    const bool kindCarried = !searching && carried.contains(shelf.which);
    // The same shelves that givesWay() names: they show sections by kind even if a filter is set,
    // because the filter does not belong to them.
    const bool alwaysGrouped = shelf.which == C::category || shelf.which == C::smart
        || (shelf.isFixed() && shelf.which != C::everything && shelf.which != C::favourites
            && shelf.which != C::family);
    // The rows are already of one kind, so a heading would only repeat the title. The section is
    // added even when there are no rows.
    if (!alwaysGrouped && !searching && kindFilter) {
        out.append({std::nullopt, std::nullopt, entries});
        return out;
    }
    // A single recent entry gets no section. Those listed here also stay in the section of their
    // kind below, so the same entry can appear twice. A set filter has already returned above.
    if (shelf.which == C::everything && !searching && recent.size() >= 2)
        out.append({lt("Recently used", "المستخدمة مؤخرًا"), std::nullopt, recent});

    // These five come first and the others follow in the order they are declared, so a newly added
    // kind gets its section without being listed here.
    QList<Kind> kinds {Kind::card, Kind::login, Kind::code, Kind::secret, Kind::bank};
    for (const Kind k : allCases<Kind>())
        if (!kinds.contains(k))
            kinds.append(k);
    // Counted first, so that each kind's rows go once into a list of their size: a search that
    // matches most of the vault grew these lists a row at a time, copying them again and again.
    constexpr size_t kindCount = RawCases<Kind>::cases.size();
    // Kinds are used directly as indexes here and below, so their values must run from 0 without
    // gaps.
    std::array<qsizetype, kindCount> counts {};
    for (const Row& row : entries)
        ++counts[size_t(row.kind())];
    std::array<QList<Row>, kindCount> byKind;
    for (size_t k = 0; k < kindCount; ++k)
        byKind[k].reserve(counts[k]);
    for (const Row& row : entries)
        byKind[size_t(row.kind())].append(row);
    // Kinds without rows get no section, so no heading stands over nothing. Each list is used
    // once, which is why it can be moved out.
    for (const Kind k : kinds) {
        if (byKind[size_t(k)].isEmpty())
            continue;
        out.append({VaultRecord::shownPlural(k), kindCarried ? std::optional<Kind>(k) : std::nullopt,
            std::move(byKind[size_t(k)])});
    }
    return out;
}

QString title(const Shelf& shelf, std::optional<Kind> kindFilter, bool searching)
{
    // A search replaces the shelf's title altogether, whatever shelf or filter is set.
    if (searching)
        return lt("Search", "بحث");
    // Brand and provider shelves each belong to one kind, as chosen() sets it, so naming that kind
    // would add nothing. Everything shows the kind alone, and other shelves show both with a dot
    // between them.
    if (!kindFilter || shelf.which == Shelf::Case::provider || shelf.which == Shelf::Case::brand)
        return shelf.title();
    if (shelf.which == Shelf::Case::everything)
        return VaultRecord::shownPlural(*kindFilter);
    return shelf.title() + dot() + VaultRecord::shownPlural(*kindFilter);
}

EmptyState nothingYet(Kind kind)
{
    // Words for a kind the person has none of yet. Files are dropped or picked, so their advice
    // differs from the rest, and kinds without a line of their own get the general title.
    EmptyState state;
    state.symbol = VaultRecord::symbol(kind);
    state.message = kind == Kind::file
        ? lt("Drop files here, or choose New, then Add files.", "أفلِت الملفات هنا، أو اختر جديد ثم إضافة ملفات.")
        : lt("Add one with New. It's locked on this computer before it's saved.",
            "أضِف واحدًا من جديد. يُقفَل على هذا الحاسوب قبل حفظه.");
    switch (kind) {
    case Kind::login: state.title = lt("No passwords yet", "لا كلمات مرور بعد"); break;
    case Kind::card: state.title = lt("No bank cards yet", "لا بطاقات مصرفية بعد"); break;
    case Kind::bank: state.title = lt("No bank accounts yet", "لا حسابات مصرفية بعد"); break;
    case Kind::code: state.title = lt("No PINs or codes yet", "لا أرقام سرية أو رموز بعد"); break;
    case Kind::secret: state.title = lt("No API keys yet", "لا مفاتيح API بعد"); break;
    case Kind::note: state.title = lt("No secure notes yet", "لا ملاحظات آمنة بعد"); break;
    case Kind::file: state.title = lt("No files yet", "لا ملفات بعد"); break;
    case Kind::identity: state.title = lt("No ID documents yet", "لا وثائق هوية بعد"); break;
    case Kind::wifi: state.title = lt("No Wi-Fi networks yet", "لا شبكات Wi-Fi بعد"); break;
    case Kind::ssh: state.title = lt("No SSH keys yet", "لا مفاتيح SSH بعد"); break;
    case Kind::crypto: state.title = lt("No crypto wallets yet", "لا محافظ عملات رقمية بعد"); break;
    case Kind::licence: state.title = lt("No software licences yet", "لا تراخيص برامج بعد"); break;
    case Kind::recovery: state.title = lt("No recovery codes yet", "لا رموز استرداد بعد"); break;
    default: state.title = lt("Nothing here yet", "لا شيء هنا بعد"); break;
    }
    return state;
}

EmptyState emptyState(
    const Shelf& shelf, std::optional<Kind> kindFilter, const QString& searchText, const MainData& data)
{
    using C = Shelf::Case;
    // Comes before the shelf, since a search without matches says nothing about whether the shelf
    // itself is empty.
    if (!searchText.isEmpty())
        return {QStringLiteral("magnifyingglass"), lt("No matches", "لا نتائج"),
            VaultL::t(QStringLiteral("Nothing matches “") + searchText + QStringLiteral("”."),
                QStringLiteral("لا شيء يطابق «") + searchText + QStringLiteral("»."))};
    switch (shelf.which) {
    case C::kind:
        return nothingYet(shelf.kind);
    // Home has words of its own; any other place gets those for the office.
    case C::place:
        if (shelf.place == VaultRecord::Place::home)
            return {QStringLiteral("house.fill"), lt("Your home, in one place", "منزلك في مكان واحد"),
                lt("Door and alarm codes, the safe, Wi-Fi, cameras and TV PINs. Add them with New, then Home.",
                    "رموز الباب والإنذار والخزنة والشبكة والكاميرات والتلفاز. أضِفها من جديد ثم المنزل.")};
        return {QStringLiteral("building.2.fill"), lt("Your office, in one place", "مكتبك في مكان واحد"),
            lt("Door access, alarm, CCTV, server room, Wi-Fi and parking. Add them with New, then Office.",
                "دخول الباب والإنذار والمراقبة وغرفة الخوادم والشبكة والموقف. أضِفها من جديد ثم المكتب.")};
    case C::project:
        return {QStringLiteral("folder.fill"),
            VaultL::t(QStringLiteral("Nothing in ") + shelf.text + QStringLiteral(" yet"),
                QStringLiteral("لا شيء في ") + shelf.text + QStringLiteral(" بعد")),
            lt("Bring in a project's keys with New, then Bring in API keys.",
                "أحضِر مفاتيح مشروع من جديد ثم إحضار مفاتيح API.")};
    case C::app: {
        const QString name = AppConfig::appName(shelf.text);
        return {QStringLiteral("app.connected.to.app.below.fill"),
            VaultL::t(QStringLiteral("Nothing from ") + name + QStringLiteral(" yet"),
                QStringLiteral("لا شيء من ") + name + QStringLiteral(" بعد")),
            VaultL::t(QStringLiteral("Choose Save to Quenor Rariv in ") + name + QStringLiteral("."),
                QStringLiteral("اختر الحفظ في Quenor Rariv داخل ") + name + QStringLiteral("."))};
    }
    // With a filter the message is about that kind. Without one it goes on to the general words at
    // the end, as do the shelves that have no case here.
    case C::everything:
        if (kindFilter)
            return nothingYet(*kindFilter);
        break;
    case C::shared:
        return {QStringLiteral("person.2.fill"), lt("Nothing shared yet", "لا شيء مشترك بعد"),
            lt("When someone shares with you, it arrives here, already locked to you.",
                "عندما يشاركك أحد شيئًا يصل هنا، مقفلًا لك مسبقًا.")};
    case C::links:
        return {QStringLiteral("link"), lt("No links yet", "لا روابط بعد"),
            lt("Share a card or PIN with someone without a Rariv: Share, then Send a one-time link.",
                "شارك بطاقة أو رقمًا سريًا مع شخص بلا Rariv: مشاركة ثم إرسال رابط لمرة واحدة.")};
    case C::requests:
        return {QStringLiteral("tray.and.arrow.down.fill"), lt("No requests", "لا طلبات"),
            lt("When someone asks you for a card, a PIN or a password, it arrives here.",
                "عندما يطلب منك أحد بطاقة أو رقمًا سريًا أو كلمة مرور، يصل الطلب هنا.")};
    case C::health: {
        // With no logins there was nothing to check, and "All clear" would claim a result that
        // nobody worked out.
        const bool anyLogin = std::any_of(data.entries.begin(), data.entries.end(),
            [](const VaultEntry& e) { return e.record.kind == Kind::login; });
        if (anyLogin)
            return {QStringLiteral("checkmark.shield.fill"), lt("All clear", "كل شيء سليم"),
                lt("No reused, weak, leaked or repeated passwords.",
                    "لا كلمات مرور مكررة أو ضعيفة أو مسرّبة أو محفوظة مرتين.")};
        return {QStringLiteral("checkmark.shield.fill"), lt("Nothing to check yet", "لا شيء للفحص بعد"),
            lt("Bring in your passwords and the check runs here.", "أحضِر كلمات مرورك وسيجري الفحص هنا.")};
    }
    case C::trash:
        return {QStringLiteral("trash.fill"), lt("The Trash is empty", "المهملات فارغة"),
            lt("Anything you remove stays here for 30 days, and you can put it back.",
                "ما تحذفه يبقى هنا 30 يومًا، ويمكنك إرجاعه.")};
    default:
        break;
    }
    return {QStringLiteral("plus.circle.fill"), lt("Nothing here yet", "لا شيء هنا بعد"),
        lt("Add a password, a card or a file with New, or drop files here.",
            "أضِف كلمة مرور أو بطاقة أو ملفًا من جديد، أو أفلِت الملفات هنا.")};
}

// --- Kind segments ---

int segmentOf(const Shelf& shelf, std::optional<Kind> kindFilter)
{
    // Shelves without kind chips select no segment. A filter that is set but has no segment of its
    // own falls to the "more" one.
    if (!shelf.isChipShelf())
        return noSegment;
    const int index = int(kindOrder.indexOf(kindFilter));
    return index >= 0 ? index : moreSegment;
}

namespace {
// The fixed shelves other than Everything, Favourites and Family, and category and smart lists:
// the kind segments replace them by Everything.
bool givesWay(const Shelf& shelf)
{
    using C = Shelf::Case;
    if (shelf.which == C::category || shelf.which == C::smart)
        return true;
    return shelf.isFixed() && shelf.which != C::everything && shelf.which != C::favourites
        && shelf.which != C::family;
}
} // namespace

Shelf afterKindPick(const Shelf& shelf, std::optional<Kind> filter)
{
    // Decides which shelf stays when a kind segment is picked. A brand shelf survives only the
    // login segment and a provider shelf only the API key one; with any other choice, including no
    // filter, the list would be empty or misleading, so it becomes Everything.
    if (givesWay(shelf))
        return Shelf::fixed(Shelf::Case::everything);
    if (shelf.which == Shelf::Case::brand && filter != Kind::login)
        return Shelf::fixed(Shelf::Case::everything);
    if (shelf.which == Shelf::Case::provider && filter != Kind::secret)
        return Shelf::fixed(Shelf::Case::everything);
    return shelf;
}

Shelf afterMoreKind(const Shelf& shelf)
{
    // Looks only at givesWay(), so brand and provider shelves stay as they are here, unlike in
    // afterKindPick().
    return givesWay(shelf) ? Shelf::fixed(Shelf::Case::everything) : shelf;
}

QList<KindItem> moreKinds(const MainData& data, std::optional<Kind> kindFilter)
{
    // Only the vault's own entries outside the Trash are counted; shared ones are not.
    QHash<int, int> counts;
    for (const VaultEntry& e : data.entries)
        if (live(e))
            ++counts[int(e.record.kind)];
    QList<KindItem> items;
    for (const Kind k : VaultRecord::visibleKinds()) {
        if (kindOrder.contains(std::optional<Kind>(k)))
            continue;
        const int n = counts.value(int(k));
        // Bank accounts are offered even when there are none. Any other kind without a segment
        // appears only once the vault holds one.
        if (k != Kind::bank && n == 0)
            continue;
        items.append({k, counted(VaultRecord::shownPlural(k), n), kindFilter == k});
    }
    return items;
}

std::pair<Shelf, std::optional<Kind>> chosen(const Shelf& shelf)
{
    // Gives the shelf to show and the filter that goes with it. A kind is not shown as a shelf of
    // its own: choosing cards gives Everything filtered to cards. Shelves not named here clear the
    // filter.
    switch (shelf.which) {
    case Shelf::Case::provider:
        return {shelf, Kind::secret};
    case Shelf::Case::brand:
        return {shelf, Kind::login};
    case Shelf::Case::kind:
        return {Shelf::fixed(Shelf::Case::everything), shelf.kind};
    default:
        return {shelf, std::nullopt};
    }
}

// --- Shelf bar ---

QString counted(const QString& name, int count)
{
    // A count of zero shows the bare name, which chips() uses to keep a number off "All".
    return count > 0 ? name + dot() + VaultL::n(count) : name;
}

ShelfCounts countShelves(const MainData& data, const MainSeams& seams, double now)
{
    // Collects all the counts for the shelf bar in one pass over the vault, plus what the smart
    // lists work out. Entries in the Trash count nowhere.
    ShelfCounts c;
    // One slot per place, used with the place's value as index, so those values must start at 0
    // and have no gaps.
    c.places = QList<int>(allCases<VaultRecord::Place>().size(), 0);
    const bool withFamily = seams.familyEmails && !seams.familyEmails().isEmpty();
    // Zero and empty differ here: empty means there is no family and no chip, while 0 gives a chip
    // without a number.
    if (withFamily)
        c.family = 0;
    bool allLive = true;
    for (const VaultEntry& e : data.entries) {
        if (!live(e)) {
            allLive = false;
            continue;
        }
        const VaultRecord& r = e.record;
        c.favourites += r.favourite.value_or(false);
        if (withFamily && r.family.value_or(false))
            ++*c.family;
        if (r.place)
            ++c.places[int(*r.place)];
        if (r.project)
            ++c.projects[*r.project];
        ++c.spaces[e.space];
        // Brands and categories are counted for logins only, just as shelfList() and chips() treat
        // them.
        if (r.kind == Kind::login) {
            if (const auto b = VaultBrands::brand(r))
                ++c.brands[*b];
            ++c.categories[int(VaultCategories::of(r))];
        }
        if (const auto p = r.provider())
            ++c.providers[*p];
    }
    c.shared = int(std::count_if(data.incoming.begin(), data.incoming.end(), live)) + int(data.once.size());
    // Naming the key is enough to add it with a count of 0, so an app with nothing saved yet still
    // appears in the menu. Existing counts are not changed.
    for (const auto& app : data.apps)
        c.spaces[app.app];
    // Done last, so that these two are gone whether they came from an entry or from the list of
    // apps.
    c.spaces.remove(vaultSpace);
    c.spaces.remove(trashBackupSpace);

    // The live entries and every shared one, without copying the vault when nothing is left out.
    QList<VaultEntry> all;
    // The usual case shares the snapshot's list instead of copying each entry.
    if (allLive && data.incoming.isEmpty()) {
        all = data.entries;
    } else {
        for (const VaultEntry& e : data.entries)
            if (live(e))
                all.append(e);
        all.append(data.incoming);
    }
    const auto lists = VaultSmartList::lists(all, usesOf(seams), data.findings, now);
    for (const auto& [list, n] : lists)
        c.smart.append({list.key(), {list.title(), n}});
    return c;
}

QList<Chip> chips(const MainData& data, const Shelf& shelf, std::optional<Kind> kindFilter, const MainSeams& seams,
    double now)
{
    // Counts afresh on each call. When only the shelf or filter changes, the counts can be kept
    // and passed to the other form, which does not go through the vault.
    return chips(countShelves(data, seams, now), shelf, kindFilter, seams);
}

QList<Chip> chips(const ShelfCounts& counts, const Shelf& shelf, std::optional<Kind> kindFilter, const MainSeams&)
{
    QList<Chip> out;
    // A chip for a single shelf, lit when that shelf is the one shown.
    const auto chip = [&](const Shelf& s, const QString& title, int n, const QString& symbol) {
        Chip c;
        c.label = counted(title, n);
        c.symbol = symbol;
        c.on = s == shelf;
        c.tooltip = VaultL::t(QStringLiteral("Show ") + title, QStringLiteral("عرض ") + title);
        c.shelf = s;
        out.append(c);
    };
    // A chip that opens a menu. If the shelf shown is among its items, the chip lights up and
    // takes that item's name, so the choice can be read without opening it. The tooltip keeps the
    // general title.
    const auto menuChip = [&](const QString& title, const QString& symbol, const QList<ShelfItem>& items) {
        Chip c;
        c.label = title;
        c.symbol = symbol;
        for (const ShelfItem& item : items)
            if (item.shelf == shelf) {
                c.label = item.name;
                c.on = true;
                break;
            }
        c.tooltip = VaultL::t(QStringLiteral("Choose from ") + title.toLower(), QStringLiteral("اختر من ") + title);
        c.items = items;
        out.append(c);
    };

    chip(Shelf::fixed(Shelf::Case::everything), lt("All", "الكل"), 0, {});
    if (counts.favourites > 0)
        chip(Shelf::fixed(Shelf::Case::favourites), lt("Favourites", "المفضلة"), counts.favourites, QStringLiteral("star"));
    if (counts.family)
        chip(Shelf::fixed(Shelf::Case::family), lt("Family", "العائلة"), *counts.family, QStringLiteral("person.3"));
    if (counts.shared > 0)
        chip(Shelf::fixed(Shelf::Case::shared), lt("Shared with me", "مشترك معي"), counts.shared, QStringLiteral("person.2"));
    // Places have a chip even when nothing is in them, unlike favourites and shared entries.
    for (const auto place : allCases<VaultRecord::Place>()) {
        const Shelf s = Shelf::ofPlace(place);
        chip(s, s.title(), counts.places.value(int(place)), ShelfRow::outline(VaultRecord::symbol(place)));
    }

    // One or two projects get chips of their own; from three on they share one menu, so the bar
    // does not grow with each project. Only the shown name is bounded: the shelf keeps the whole
    // key, because shelfList() compares it with the entry's project.
    if (counts.projects.size() >= 1 && counts.projects.size() <= 2) {
        for (auto it = counts.projects.cbegin(); it != counts.projects.cend(); ++it)
            chip(Shelf::project(it.key()), ShownText::bounded(it.key(), ShownText::glance), it.value(), QStringLiteral("folder"));
    } else if (counts.projects.size() >= 3) {
        QList<ShelfItem> items;
        for (auto it = counts.projects.cbegin(); it != counts.projects.cend(); ++it)
            items.append({Shelf::project(it.key()), ShownText::bounded(it.key(), ShownText::glance), it.value()});
        menuChip(lt("Projects", "المشاريع"), QStringLiteral("folder"), items);
    }

    if (!counts.spaces.isEmpty()) {
        QList<ShelfItem> items;
        for (auto it = counts.spaces.cbegin(); it != counts.spaces.cend(); ++it)
            items.append({Shelf::app(it.key()), AppConfig::appName(it.key()), it.value()});
        menuChip(lt("From your apps", "من تطبيقاتك"), QStringLiteral("app.connected.to.app.below"), items);
    }

    // Offered only among logins and from two brands on, as a single brand leaves nothing to
    // choose.
    if (kindFilter == Kind::login && counts.brands.size() >= 2) {
        QList<ShelfItem> items;
        for (auto it = counts.brands.cbegin(); it != counts.brands.cend(); ++it)
            items.append({Shelf::brand(it.key()), it.key(), it.value()});
        // Largest count first, then by name. Names are the map's keys and so differ, which makes
        // the order the same each time.
        std::sort(items.begin(), items.end(), [](const ShelfItem& a, const ShelfItem& b) {
            return a.count != b.count ? a.count > b.count : a.name < b.name;
        });
        menuChip(lt("Brands", "العلامات"), QStringLiteral("globe"), items);
    }

    // Categories and smart lists also show without a filter, while brands need the login filter
    // and services the API key one.
    if (!kindFilter || kindFilter == Kind::login) {
        if (counts.categories.size() >= 2) {
            QList<ShelfItem> items;
            for (const VaultCategory c : allCases<VaultCategory>())
                if (const int n = counts.categories.value(int(c)); n > 0)
                    items.append({Shelf::category(rawValue(c)), shown(c), n});
            menuChip(lt("Categories", "الفئات"), QStringLiteral("square.grid.3x3"), items);
        }
        if (!counts.smart.isEmpty()) {
            QList<ShelfItem> items;
            for (const auto& [key, titled] : counts.smart)
                items.append({Shelf::smart(key), titled.first, titled.second});
            menuChip(lt("Smart lists", "قوائم ذكية"), QStringLiteral("sparkles"), items);
        }
    }

    if (kindFilter == Kind::secret && counts.providers.size() >= 2) {
        QList<ShelfItem> items;
        for (auto it = counts.providers.cbegin(); it != counts.providers.cend(); ++it)
            items.append({Shelf::provider(it.key()), it.key(), it.value()});
        menuChip(lt("Services", "الخدمات"), QStringLiteral("key.horizontal"), items);
    }
    return out;
}

int securityCount(const MainData& data)
{
    // A set, because an entry can be in several findings: weak with A and B and reused with B and
    // C make three entries, not four. Age alone does not count, in line with the health shelf.
    QSet<QUuid> ids;
    for (const VaultHealth::Finding& finding : data.findings)
        if (finding.problem != VaultHealth::Problem::old)
            for (const VaultEntry& e : finding.entries)
                ids.insert(e.id);
    return int(ids.size());
}

namespace {
int unopenedOnce(const MainData& data)
{
    return int(std::count_if(data.once.begin(), data.once.end(), [](const auto& s) { return !s.opened; }));
}
int openAsked(const MainData& data)
{
    return int(std::count_if(data.asked.begin(), data.asked.end(), [](const auto& r) { return r.isOpen(); }));
}
int askedAgain(const MainData& data)
{
    return int(std::count_if(data.links.begin(), data.links.end(),
        [](const auto& l) { return l.asked && l.state != SentLink::State::ready; }));
}
} // namespace

int sharingCount(const MainData& data)
{
    // Adds up the same three figures that sharingItems() shows one by one, so the total and its
    // parts must be changed together.
    return int(data.incoming.size()) + unopenedOnce(data) + openAsked(data) + askedAgain(data);
}

QList<ShelfItem> sharingItems(const MainData& data)
{
    using C = Shelf::Case;
    // One-time shares count here only until they are opened. The "Shared with me" chip from
    // countShelves() counts opened ones too, so the two numbers can differ.
    return {{Shelf::fixed(C::shared), Shelf::fixed(C::shared).title(), int(data.incoming.size()) + unopenedOnce(data)},
        {Shelf::fixed(C::requests), Shelf::fixed(C::requests).title(), openAsked(data)},
        {Shelf::fixed(C::links), Shelf::fixed(C::links).title(), askedAgain(data)}};
}

QList<ShelfItem> trashItems(const MainData& data)
{
    using C = Shelf::Case;
    // The vault's own Trash is a mark on its entries and has to be counted, while `macTrash` is a
    // list of its own with a size.
    const int trashed
        = int(std::count_if(data.entries.begin(), data.entries.end(), [](const VaultEntry& e) { return e.trashed; }));
    return {{Shelf::fixed(C::trash), Shelf::fixed(C::trash).title(), trashed},
        {Shelf::fixed(C::macTrash), Shelf::fixed(C::macTrash).title(), int(data.macTrash.size())}};
}

// --- Security figures ---

QString healthWord(int score)
{
    // 90 and up is strong, 70 to 89 is good and anything below 70 needs care.
    if (score > 89)
        return lt("Strong", "قوية");
    if (score >= 70)
        return lt("Good", "جيدة");
    return lt("Needs care", "تحتاج عناية");
}

QString mergeTitle(int groups)
{
    // English needs a separate sentence for one. The Arabic noun changes with one, two, a few and
    // many, so its four forms are handed to VaultL::count().
    if (groups == 1)
        return lt("Merge 1 duplicate", "دمج نسخة مكررة واحدة");
    return VaultL::t(QStringLiteral("Merge %1 duplicates").arg(groups),
        QStringLiteral("دمج ")
            + VaultL::count(groups, {}, {},
                {QStringLiteral("نسخة مكررة واحدة"), QStringLiteral("نسختين مكررتين"), QStringLiteral("نسخ مكررة"),
                    QStringLiteral("نسخة مكررة")}));
}

QString fixTitle(int fixable)
{
    return VaultL::t(QStringLiteral("Fix %1 one by one").arg(fixable),
        QStringLiteral("إصلاح ") + VaultL::n(fixable) + QStringLiteral(" واحدة تلو الأخرى"));
}

QString scoreLine(int points, int logins)
{
    // Without passwords there is nothing the score could be about, so the line is left empty.
    if (logins == 0)
        return {};
    return VaultL::t(QStringLiteral("Score %1 out of 100, across %2 passwords.").arg(points).arg(logins),
        QStringLiteral("النتيجة ") + VaultL::n(points) + QStringLiteral(" من 100، عبر ")
            + VaultL::count(logins, {}, {},
                {QStringLiteral("كلمة مرور واحدة"), QStringLiteral("كلمتي مرور"), QStringLiteral("كلمات مرور"),
                    QStringLiteral("كلمة مرور")})
            + QStringLiteral("."));
}

} // namespace MainList
