#pragma once
// The list drawn as a wallet: sections of tiles under small headings, scrolled vertically. Sizes
// and line packing are WalletLook's; the canvas lays out every row but makes tiles only for the
// rows on screen and one screen more (at a new list, the rows on screen first and the rest after
// its first paint), and reuses them as the list scrolls and, between keystrokes, for rows that
// stay. Text heights are kept by row key, item version and list kind, so a reload measures only
// what changed.
//
// Measuring a row's texts is most of the cost of a long list, so the canvas measures at once only
// the rows down to the bottom of the screen and half a screen more: everything on screen stands
// where it stays. Rows below stand at an estimated height until slices of work after the list is
// painted have measured them all, and the list is laid out once more. Scrolling further and
// asking for a row's frame measure what they need first, so the final layout is the same.
#include "app/main/MainSeams.h"
#include "app/main/Row.h"
#include "platform/Clock.h"
#include "window/MainViewParts.h"
#include "window/WalletLook.h"
#include "window/WalletSection.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <functional>

class WalletHeader;
class WalletTile;

class WalletCanvas : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Path {
        int section = 0;
        int item = 0;
        bool operator==(const Path&) const = default;
    };

    explicit WalletCanvas(QWidget* parent = nullptr);

    // What tiles need from outside: neighbours, problems, the time for the Trash's days.
    void setContext(const MainSeams* seams, WalletLook::ProblemsOf problems, Clock clock);
    std::function<void(const std::optional<Row>&)> onSelect;
    std::function<void(VaultRecord::Kind)> onAdd;

    // `sameRows`: the rows come from the snapshot, icons included, the tiles were made from, so a
    // tile whose row stays (same key, same words) is kept as it is wherever its row now stands.
    void show(const QList<WalletSection>& sections, bool health, bool sameRows = false);
    const QList<WalletSection>& sections() const { return m_sections; }
    QList<Row> rows() const;
    std::optional<Path> indexPath(const QString& key) const;
    std::optional<Row> row(const Path& path) const;
    std::optional<Path> indexPath(const Row& row) const;
    void select(const QString& key, bool scroll = true);
    void select(const Row& row, bool scroll = true);
    void select(const Path& path, bool scroll = true);
    std::optional<Path> selected() const { return m_selected; }
    // The tiles on screen, top first.
    QList<WalletTile*> visibleTiles() const;
    // The first tiles on screen rise into place one after another, after the delay.
    void riseIn(double delay);
    // Every tile widget made for rows now (on screen and the screen beyond).
    int tileCount() const { return int(m_tiles.size()); }
    // How many of the smallest tiles of cards, or of every other row, a screen holds. Once a list
    // is on screen, tiles wait made for a screen of either: a list of one kind makes none at a key.
    int screenful(bool cards) const;
    // The row's frame in the final layout: rows not yet measured through it are measured first.
    QRectF frameOf(const Path& path);
    // The height of the final layout; measures every row not yet measured.
    qreal contentHeight();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* e) override;

private:
    void relayout();
    void placeTiles();
    void pressed(WalletTile* tile);
    WalletTile* makeTile();
    void makeSpare();
    int screenfulOf(bool cards) const;
    qreal heightOf(int section, int item);
    void carryHeights(const QList<WalletSection>& before, const QList<QList<std::optional<qreal>>>& heights);
    std::optional<qreal> knownHeight(int section, int item);
    const WalletLook::Words& wordsAt(int section, int item);
    // Read through a constant list: the sections share their rows with the caller's list, and a
    // writable access would copy every row of it.
    const Row& rowAt(int section, int item) const { return std::as_const(m_sections)[section].rows[item]; }
    // Measures rows in list order from the first not yet measured, through `last` (a row's place
    // in list order), or until `budgetMs` has passed.
    void measureThrough(qsizetype last, qint64 budgetMs = -1);
    void measureSlice();
    // Whether the rows whose frames reach down to `bottom` are all measured.
    bool measuredTo(qreal bottom) const;

    const MainSeams* m_seams = nullptr;
    WalletLook::ProblemsOf m_problems;
    Clock m_clock;
    QList<WalletSection> m_sections;
    MainViewParts::ReleaseLater<QList<WalletSection>> m_drawnBefore {this};
    // The rows tiles showed before they were taken for others: a spare tile may hold the last hold
    // on an older snapshot, whose letting go waits for the list's frame.
    QList<Row> m_tileRowsBefore;
    MainViewParts::AfterFrame m_letGoOfTileRows {[this] { m_tileRowsBefore.clear(); }};
    // The words of the rows tiles were made for, by slot(): a long list needs them for few rows.
    QHash<quint64, WalletLook::Words> m_words;
    // Each row's measured height, by section and item; none until measured.
    QList<QList<std::optional<qreal>>> m_measured;
    // Rows in list order before this one are all measured; its frame, when it has one, is where
    // estimates begin.
    qsizetype m_firstUnmeasured = 0;
    QList<std::pair<int, int>> m_order; // (section, item) by place in list order
    class QTimer* m_measureLater = nullptr;
    // After a new list, tiles are made at once only for the rows on screen; the rest of the band
    // waits for the list's first paint.
    class QTimer* m_bandLater = nullptr;
    // Spare tiles made one at a time once the band is served, up to a screen of either kind.
    class QTimer* m_spareLater = nullptr;
    bool m_wantSpares = true; // a new list or screen may want more
    // The screen's size, and how many tiles of other rows and of cards it holds.
    mutable std::pair<QSize, std::pair<int, int>> m_screenful;
    bool m_screenOnly = false;
    bool m_estimated = false; // the layout has rows at an estimated height
    bool m_measuredSince = false; // rows were measured since the layout
    bool m_painted = false;
    bool m_laying = false;
    bool m_health = false;
    WalletLook::Flow m_flow;
    qreal m_laidOutWidth = -1;
    std::optional<Path> m_selected;
    // Tiles on duty by (section, item), and tiles waiting to be reused.
    QHash<quint64, WalletTile*> m_tiles;
    QList<WalletTile*> m_spare;
    // Tiles of the list before, by row key, that may serve their row again (see show()).
    QHash<QString, WalletTile*> m_keep;
    QList<WalletHeader*> m_headers;
    struct Measured {
        qint64 version = 0;
        bool health = false;
        // The badges and the Security check's line follow the problems, which change without
        // the entry (a leak check's answer, a reuse ended elsewhere).
        QList<VaultHealth::Problem> problems;
        qreal height = 0;
        // The snapshot (counted by m_snapshot) in which these problems were last found to hold:
        // within one snapshot an entry's problems stay, so they are compared once per snapshot.
        quint64 checked = 0;
    };
    QHash<QUuid, Measured> m_heights;
    quint64 m_snapshot = 0;
};

// The strip above the list: a sideways-scrolling row of shelf chips and a trailing row of buttons.
class WalletShelfBar : public QWidget {
    Q_OBJECT
public:
    explicit WalletShelfBar(QWidget* parent = nullptr);
    class QHBoxLayout* chips() const { return m_chips; }
    class QHBoxLayout* trailing() const { return m_trailing; }
    QWidget* chipRow() const { return m_chipRow; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QHBoxLayout* m_chips;
    QHBoxLayout* m_trailing;
    QWidget* m_chipRow;
};
