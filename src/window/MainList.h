#pragma once
// The main view's decisions as plain functions over the vault's snapshot: which rows a shelf
// holds and in which order, the search over cached texts, the grouping into sections, the list's
// title and empty state, the shelf bar's chips and menus, and the kind segments' rules. The view
// only asks these; tests read them as tables.
#include "app/main/MainSeams.h"
#include "app/main/Row.h"
#include "app/main/Shelf.h"
#include "app/session/SessionTypes.h"
#include "text/VaultL.h"
#include "core/records/VaultEntry.h"
#include "core/logins/VaultHealthProblem.h"
#include "window/WalletSection.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <array>
#include <memory>
#include <optional>

// What the list reads of the open vault. Lists share their storage with the session's snapshot.
struct MainData {
    QList<VaultEntry> entries; // own items, the backed-up Trash and app data left out
    QList<VaultEntry> macTrash;
    QList<VaultEntry> incoming;
    QList<OnceShare> once;
    QList<VaultRequest> asked; // made of the person
    QList<VaultRequest> asking; // made by the person
    QList<SentLink> links;
    QList<VaultHealth::Finding> findings;
    std::optional<VaultUsage> usage;
    QList<SessionTypes::ConnectedApp> apps;
    QHash<QUuid, QList<VaultHealth::Problem>> problems; // by item, in the findings' order

    // Fills `problems` from `findings`, as the session does.
    void indexProblems();
    // Whether `entry` is one of these lists' own, not a copy of one.
    bool holds(const VaultEntry& entry) const;
    QList<VaultHealth::Problem> problemsOf(const VaultEntry& entry) const { return problems.value(entry.id); }
};

namespace MainList {

using Kind = VaultRecord::Kind;
using Data = std::shared_ptr<const MainData>;
using VaultL::dot;

// --- Shelf lists ---
struct Listed {
    QList<Row> extra; // shares, requests and links
    QList<Row> entries; // entry rows
};
Listed shelfList(const Data& data, const Shelf& shelf, const MainSeams& seams, double now);
// On a chip shelf with a kind filter, keeps the entries of that kind.
void filterKind(Listed& listed, const Shelf& shelf, std::optional<Kind> kindFilter);

// --- Search ---
// Each entry's searchable text, built once per version. Secret field values never enter it.
class SearchTexts {
public:
    const QString& text(const VaultEntry& entry);
    static QString build(const VaultEntry& entry);
    int size() const { return int(m_texts.size()); }
    // The texts of a snapshot's own and shared entries in their order, one after another in one
    // string: a keystroke reads them all, and read from one place they come from memory in a
    // stream, where texts each in a place of its own cost a wait on memory apiece.
    class Order {
    public:
        qsizetype size() const { return m_starts.size() - 1; }
        QStringView operator[](qsizetype i) const
        {
            return QStringView(m_all).sliced(m_starts[i], m_starts[i + 1] - m_starts[i]);
        }
        void reserve(qsizetype texts) { m_starts.reserve(texts + 1); }
        void append(QStringView text)
        {
            m_all.append(text);
            m_starts.append(m_all.size());
        }

    private:
        QString m_all;
        QList<qsizetype> m_starts {0}; // where each text starts, and where the last one ends
    };
    // Looked up once per snapshot, so that each keystroke only reads them.
    const Order& inOrder(const Data& data);
    // Starts building a new snapshot's texts on the thread pool, so that the first keystroke
    // after a listing arrives finds them ready; inOrder takes them up (waiting if need be).
    void prepare(const Data& data);
    // What a text holds, a bit each, so that most texts that cannot hold a word are passed over
    // unread: which of the letters a to z and digits 0 to 9 (for a word of one such character the
    // bit answers), and which pairs of characters side by side, each pair hashed to one of 256
    // bits (pairs that share a bit are told apart by reading the text).
    struct Held {
        quint64 characters = 0;
        std::array<quint64, 4> pairs {};

        static Held of(QStringView text);
        Held& operator|=(const Held& other);
        // Whether every bit the other holds is held here.
        bool covers(const Held& other) const
        {
            return (characters & other.characters) == other.characters
                && (pairs[0] & other.pairs[0]) == other.pairs[0] && (pairs[1] & other.pairs[1]) == other.pairs[1]
                && (pairs[2] & other.pairs[2]) == other.pairs[2] && (pairs[3] & other.pairs[3]) == other.pairs[3];
        }
    };

private:
    using Texts = QHash<QUuid, std::pair<qint64, QString>>;
    struct Prepared {
        Texts texts;
        Order order;
        QList<Held> held; // of each text in order
        QList<Row::Traits> traits; // of each entry in the same order, for the rows a search makes
    };
    static Prepared ordered(const Data& data, Texts texts);
    static QList<Row::Traits> traitsOf(const Data& data);

    Texts m_texts;
    Data m_ordered; // the snapshot m_order belongs to
    Order m_order;
    QList<Held> m_held; // of each text in m_order
    QList<Row::Traits> m_traits; // of each entry of m_ordered, in m_order's order
    // The last search over m_ordered: its words and the places in m_order of what it found.
    QStringList m_lastWords;
    std::vector<qsizetype> m_lastMatched;
    // For a search of one word read in the texts: where it first stands in each text found.
    std::vector<qsizetype> m_lastAt;
    QList<Row> m_lastRows; // made for m_lastMatched
    friend QList<Row> search(const Data& data, const QStringList& words, SearchTexts& texts);
    Data m_preparing; // the snapshot m_prepared is being built for
    QFuture<Prepared> m_prepared;
};
// Own entries outside the Trash, then every shared entry, that hold every word.
QList<Row> search(const Data& data, const QStringList& words, SearchTexts& texts);

// --- Sections, title, empty state ---
QList<WalletSection> sections(const QList<Row>& extra, const QList<Row>& entries, bool searching, const Shelf& shelf,
    std::optional<Kind> kindFilter, const MainData& data, const QList<Row>& recent);
QString title(const Shelf& shelf, std::optional<Kind> kindFilter, bool searching);
struct EmptyState {
    QString symbol;
    QString title;
    QString message;
    bool operator==(const EmptyState&) const = default;
};
EmptyState nothingYet(Kind kind);
EmptyState emptyState(
    const Shelf& shelf, std::optional<Kind> kindFilter, const QString& searchText, const MainData& data);

// --- Kind segments ---
inline const QList<std::optional<Kind>> kindOrder
    = {std::nullopt, Kind::login, Kind::card, Kind::code, Kind::secret, Kind::note, Kind::file};
constexpr int moreSegment = 7;
constexpr int noSegment = -1;
// The segment that shows the state: none on shelves without kind chips.
int segmentOf(const Shelf& shelf, std::optional<Kind> kindFilter);
// The shelf after a segment (0…6) or a "More" kind was picked.
Shelf afterKindPick(const Shelf& shelf, std::optional<Kind> filter);
Shelf afterMoreKind(const Shelf& shelf);
// The "More" menu: the kinds without a segment that have live entries, and always bank accounts.
struct KindItem {
    Kind kind;
    QString title;
    bool ticked = false;
};
QList<KindItem> moreKinds(const MainData& data, std::optional<Kind> kindFilter);
// The shelf and filter that choosing a shelf leads to.
std::pair<Shelf, std::optional<Kind>> chosen(const Shelf& shelf);

// --- Shelf bar ---
struct ShelfItem {
    Shelf shelf;
    QString name;
    int count = 0;
    bool operator==(const ShelfItem&) const = default;
};
struct Chip {
    QString label;
    QString symbol;
    QString tooltip;
    bool on = false;
    std::optional<Shelf> shelf; // a plain chip
    QList<ShelfItem> items; // a menu chip
};
QString counted(const QString& name, int count);
// What the chips count, worked out once per snapshot (brands, categories and smart lists read
// every item); the chips themselves follow the shelf and the kind filter.
struct ShelfCounts {
    int favourites = 0;
    std::optional<int> family; // none without family members
    int shared = 0;
    QList<int> places; // by VaultRecord::Place
    QMap<QString, int> projects; // QMap keeps plain string order
    QMap<QString, int> spaces;
    QHash<QString, int> brands; // of logins
    QHash<int, int> categories; // of logins, by VaultCategory
    QList<std::pair<QString, std::pair<QString, int>>> smart; // key, title and count
    QMap<QString, int> providers;
};
ShelfCounts countShelves(const MainData& data, const MainSeams& seams, double now);
QList<Chip> chips(
    const ShelfCounts& counts, const Shelf& shelf, std::optional<Kind> kindFilter, const MainSeams& seams);
QList<Chip> chips(
    const MainData& data, const Shelf& shelf, std::optional<Kind> kindFilter, const MainSeams& seams, double now);
// Distinct entries with a problem other than age.
int securityCount(const MainData& data);
int sharingCount(const MainData& data);
QList<ShelfItem> sharingItems(const MainData& data);
QList<ShelfItem> trashItems(const MainData& data);

// --- Security figures ---
QString healthWord(int score);
QString mergeTitle(int groups);
QString scoreLine(int points, int logins);
QString fixTitle(int fixable);

} // namespace MainList
