#include "window/WalletCanvas.h"

#include "app/views/UI.h"
#include "design/VaultList.h"
#include "design/motion/QNLayer.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNKitView.h"
#include "design/surfaces/ScrollArea.h"
#include "design/tokens/QNBlend.h"
#include "text/VaultL.h"
#include "window/WalletTile.h"
#include "design/tokens/QNType.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QScopedValueRollback>
#include <QTimer>

using namespace WalletLook;

namespace {
const MainSeams& noSeams()
{
    static const MainSeams none;
    return none;
}

quint64 slot(int section, int item)
{
    return (quint64(quint32(section)) << 32) | quint32(item);
}

// A row not yet measured stands as tall as a tile with one line of title and one of subtitle.
qreal estimate(Style style)
{
    // The kit's fonts are fixed for the process: one line of each is measured once, not at every
    // layout of a list.
    static const qreal titleLine = textHeight(QStringLiteral("Ag"), QNType::bodyStrong(), wideWidth);
    static const qreal subtitleLine = textHeight(QStringLiteral("Ag"), QNType::small(), wideWidth);
    return style == Style::icon ? pad + 48 + 8 + titleLine + subtitleLine + pad + 4
                                : 2 * pad + std::max<qreal>(32, titleLine + subtitleLine) + 2;
}
} // namespace

WalletCanvas::WalletCanvas(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAccessibleName(VaultL::t(QStringLiteral("Your Rariv"), QStringLiteral("Rariv الخاص بك")));
    verticalScrollBar()->setSingleStep(24);
    m_measureLater = new QTimer(this);
    m_measureLater->setSingleShot(true);
    m_measureLater->setInterval(0);
    connect(m_measureLater, &QTimer::timeout, this, &WalletCanvas::measureSlice);
    m_bandLater = new QTimer(this);
    m_bandLater->setSingleShot(true);
    m_bandLater->setInterval(0);
    connect(m_bandLater, &QTimer::timeout, this, [this] {
        m_screenOnly = false;
        placeTiles();
        m_keep.clear();
        if (m_wantSpares)
            m_spareLater->start();
    });
    m_spareLater = new QTimer(this);
    m_spareLater->setSingleShot(true);
    m_spareLater->setInterval(0);
    connect(m_spareLater, &QTimer::timeout, this, &WalletCanvas::makeSpare);
    // A thin bar that stays out of the way on the dark ground.
    UI::thinScrollBar(verticalScrollBar());
}

void WalletCanvas::setContext(const MainSeams* seams, ProblemsOf problems, Clock clock)
{
    m_seams = seams;
    m_problems = std::move(problems);
    m_clock = std::move(clock);
}

const Words& WalletCanvas::wordsAt(int s, int i)
{
    const quint64 at = slot(s, i);
    auto words = m_words.constFind(at);
    if (words == m_words.constEnd())
        words = m_words.insert(at, WalletLook::words(rowAt(s, i), m_health, m_problems, m_clock.since2001()));
    return *words;
}

std::optional<qreal> WalletCanvas::knownHeight(int s, int i)
{
    std::optional<qreal>& known = m_measured[s][i];
    if (known)
        return known;
    const Row& row = rowAt(s, i);
    if (WalletLook::style(row) == Style::card) {
        known = upright(row) ? cardWidth : cardHeight;
        return known;
    }
    if (!row.isEntry())
        return std::nullopt;
    const VaultEntry& e = row.entry();
    const auto it = m_heights.find(e.id);
    // A Trash item's subtitle changes with the day; it is measured afresh.
    if (it == m_heights.end() || it->version != e.version || it->health != m_health || e.trashed)
        return known;
    if (it->checked != m_snapshot) {
        if (it->problems != WalletLook::shownProblems(e, m_problems))
            return known;
        it->checked = m_snapshot;
    }
    known = it->height;
    return known;
}

qreal WalletCanvas::heightOf(int s, int i)
{
    if (const std::optional<qreal> known = knownHeight(s, i))
        return *known;
    const Row& row = rowAt(s, i);
    // Words are kept for tiles only: measuring the whole list would keep them for every row, and
    // each later list would have to let go of them all.
    const auto kept = m_words.constFind(slot(s, i));
    std::optional<Words> made;
    const Words& words = kept != m_words.constEnd()
        ? *kept
        : made.emplace(WalletLook::words(row, m_health, m_problems, m_clock.since2001()));
    const qreal h = WalletLook::height(row, words, m_clock.since2001());
    m_measured[s][i] = h;
    m_measuredSince = true;
    if (row.isEntry())
        m_heights.insert(row.entry().id, {row.entry().version, m_health, words.problems, h, m_snapshot});
    return h;
}

void WalletCanvas::measureThrough(qsizetype last, qint64 budgetMs)
{
    QElapsedTimer spent;
    spent.start();
    last = std::min(last, m_order.size() - 1);
    while (m_firstUnmeasured <= last) {
        const auto [s, i] = m_order[m_firstUnmeasured];
        heightOf(s, i);
        ++m_firstUnmeasured;
        if (budgetMs >= 0 && spent.elapsed() >= budgetMs)
            break;
    }
}

void WalletCanvas::measureSlice()
{
    // Slices of a small part of a frame keep the window answering while the rest is measured: a
    // key pressed meanwhile waits for one slice at most.
    measureThrough(m_order.size() - 1, 1);
    if (m_firstUnmeasured < m_order.size())
        m_measureLater->start();
    else if (m_estimated)
        relayout();
}

bool WalletCanvas::measuredTo(qreal bottom) const
{
    if (!m_estimated || m_firstUnmeasured >= m_order.size())
        return true;
    const auto [s, i] = m_order[m_firstUnmeasured];
    if (s >= m_flow.items.size() || i >= m_flow.items[s].size())
        return false;
    return !m_measuredSince && m_flow.items[s][i].top() > bottom;
}

bool WalletCanvas::viewportEvent(QEvent* e)
{
    // The rest of the rows are measured once the list is on screen.
    if (e->type() == QEvent::Paint) {
        m_painted = true;
        if (m_screenOnly && !m_bandLater->isActive())
            m_bandLater->start();
        if (m_estimated && !m_measureLater->isActive())
            m_measureLater->start();
        if (!m_screenOnly && m_wantSpares && !m_spareLater->isActive())
            m_spareLater->start();
    }
    return QAbstractScrollArea::viewportEvent(e);
}

// Rows of one snapshot that stay from one list to the next (typing on in a search, or taking a
// character back) keep their heights. Both lists hold them in the same order, so one walk down
// both finds them, without a lookup by item for every row: a row is looked for a few rows ahead
// of the last one found, and a row not found there is measured or looked up as any other.
void WalletCanvas::carryHeights(const QList<WalletSection>& before, const QList<QList<std::optional<qreal>>>& heights)
{
    struct Kept {
        const VaultEntry* entry;
        qreal height;
    };
    std::vector<Kept> kept;
    qsizetype rowsBefore = 0;
    for (const WalletSection& section : before)
        rowsBefore += section.rows.size();
    kept.reserve(size_t(rowsBefore));
    for (int s = 0; s < before.size() && s < heights.size(); ++s) {
        const QList<Row>& rows = before[s].rows;
        const QList<std::optional<qreal>>& measured = heights[s];
        for (int i = 0; i < rows.size() && i < measured.size(); ++i)
            // A Trash item's subtitle changes with the day; it is measured afresh.
            if (measured[i] && rows[i].isEntry() && !rows[i].trashed())
                kept.push_back({&rows[i].entry(), *measured[i]});
    }
    constexpr size_t ahead = 16;
    size_t next = 0;
    for (int s = 0; s < m_sections.size() && next < kept.size(); ++s) {
        const QList<Row>& rows = std::as_const(m_sections)[s].rows;
        for (int i = 0; i < rows.size() && next < kept.size(); ++i) {
            if (!rows[i].isEntry())
                continue;
            const VaultEntry* entry = &rows[i].entry();
            for (size_t k = next; k < kept.size() && k < next + ahead; ++k)
                if (kept[k].entry == entry) {
                    m_measured[s][i] = kept[k].height;
                    next = k + 1;
                    break;
                }
        }
    }
}

void WalletCanvas::show(const QList<WalletSection>& sections, bool health, bool sameRows)
{
    const QList<WalletSection> before = std::exchange(m_sections, sections);
    m_drawnBefore(before);
    const bool healthBefore = std::exchange(m_health, health);
    // Rows of another snapshot may have other problems.
    if (!sameRows)
        ++m_snapshot;
    m_selected.reset();
    // Words are worked out when a tile or a height needs them, not for every row of the list.
    m_words.clear();
    const QList<QList<std::optional<qreal>>> measuredBefore = std::exchange(m_measured, {});
    m_order.clear();
    for (int s = 0; s < m_sections.size(); ++s) {
        const qsizetype count = std::as_const(m_sections)[s].rows.size();
        m_measured.append(QList<std::optional<qreal>>(count));
        for (int i = 0; i < count; ++i)
            m_order.append({s, i});
    }
    if (sameRows && health == healthBefore)
        carryHeights(before, measuredBefore);
    m_firstUnmeasured = 0;
    m_estimated = false;
    m_measureLater->stop();
    // Release every tile: rows may have changed under any of them. They stay on screen until the
    // tiles are placed, which shows again each it takes for a row and hides the rest, so a tile that
    // keeps its place is neither hidden nor shown anew. Of one snapshot, a row with the same key
    // and words is the same row: its tile serves it again, wherever the row now stands, unbuilt.
    m_keep.clear();
    for (WalletTile* tile : std::as_const(m_tiles)) {
        m_spare.append(tile);
        if (sameRows && health == healthBefore)
            m_keep.insert(tile->row().key(), tile);
    }
    m_tiles.clear();
    // A list not yet on screen has no paint to wait for.
    m_screenOnly = isVisible();
    m_wantSpares = true;
    relayout();
    // The rest of the band may still take its tiles back once the list is painted.
    if (!m_screenOnly)
        m_keep.clear();
}

void WalletCanvas::relayout()
{
    // Setting the scroll range below can scroll, and scrolling can ask for a layout.
    if (m_laying)
        return;
    const QScopedValueRollback<bool> laying(m_laying, true);
    const qreal width = viewport()->width();
    m_laidOutWidth = width;
    const qreal iconEstimate = estimate(Style::icon);
    const qreal wideEstimate = estimate(Style::wide);
    for (;;) {
        m_estimated = false;
        // Rows already measured before the first one that is not (measured for an earlier list of
        // this snapshot) need no measuring pass of their own.
        qsizetype place = 0;
        qsizetype firstUnknown = m_order.size();
        QList<FlowSection> flowSections;
        flowSections.reserve(m_sections.size());
        for (int s = 0; s < m_sections.size(); ++s) {
            const WalletSection& section = std::as_const(m_sections)[s];
            FlowSection fs;
            fs.hasHeader = section.title.has_value();
            // Every card of a section is as tall as its tallest card.
            qreal cardTall = 0;
            for (const Row& row : section.rows)
                if (WalletLook::style(row) == Style::card)
                    cardTall = std::max(cardTall, upright(row) ? cardWidth : cardHeight);
            fs.items.reserve(section.rows.size());
            for (int i = 0; i < section.rows.size(); ++i) {
                const Row& row = section.rows[i];
                const Style st = WalletLook::style(row);
                qreal h = cardTall > 0 ? cardTall : cardHeight;
                if (st != Style::card) {
                    const std::optional<qreal> known = knownHeight(s, i);
                    if (!known && !m_estimated)
                        firstUnknown = place;
                    m_estimated = m_estimated || !known;
                    h = known ? *known : (st == Style::icon ? iconEstimate : wideEstimate);
                }
                fs.items.append(fitted(st, WalletLook::size(row, h), width));
                ++place;
            }
            flowSections.append(fs);
        }
        m_flow = flow(flowSections, width);
        m_firstUnmeasured = std::max(m_firstUnmeasured, firstUnknown);
        m_measuredSince = false;
        // Measure what the screen and half a screen below it show, and lay out again until
        // every row there stands at its measured height.
        const int most = std::max(0, int(std::ceil(m_flow.height)) - viewport()->height() + 24);
        const qreal reach = std::min(verticalScrollBar()->value(), most) + 1.5 * viewport()->height();
        if (measuredTo(reach))
            break;
        qsizetype last = m_firstUnmeasured;
        while (last + 1 < m_order.size()) {
            const auto [s, i] = m_order[last + 1];
            if (m_flow.items[s][i].top() > reach)
                break;
            ++last;
        }
        measureThrough(last);
    }
    if (m_estimated && m_painted && isVisible())
        m_measureLater->start();

    // Headings: few, one widget per titled section.
    while (m_headers.size() < m_sections.size())
        m_headers.append(new WalletHeader(viewport()));
    for (int s = 0; s < m_headers.size(); ++s) {
        WalletHeader* header = m_headers[s];
        if (s >= m_sections.size() || !std::as_const(m_sections)[s].title) {
            header->hide();
            continue;
        }
        const WalletSection& section = std::as_const(m_sections)[s];
        header->configure(*section.title, int(section.rows.size()), section.kind, onAdd);
    }
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_flow.height)) - viewport()->height() + 24));
    placeTiles();
}

void WalletCanvas::placeTiles()
{
    const int top = verticalScrollBar()->value();
    const int h = viewport()->height();
    // Scrolled past the rows measured so far: measure down to the new band, which lays out anew.
    if (!m_laying && !measuredTo(top + 1.5 * h)) {
        relayout();
        return;
    }
    // Tiles live for what is on screen and half a screen either side: one screen more in all.
    const QRectF wanted = m_screenOnly ? QRectF(0, top, viewport()->width(), h)
                                       : QRectF(0, top - h / 2.0, viewport()->width(), 2.0 * h);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    Q_UNUSED(rtl);

    for (int s = 0; s < m_headers.size() && s < m_flow.headers.size(); ++s) {
        if (!std::as_const(m_sections)[s].title)
            continue;
        const QRectF r = m_flow.headers[s].translated(0, -top);
        m_headers[s]->setGeometry(r.toRect());
        m_headers[s]->setVisible(r.intersects(QRectF(viewport()->rect())));
    }

    // Give back tiles that left the band; they stand where they are until the band's rows are served.
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        const int s = int(it.key() >> 32);
        const int i = int(it.key() & 0xffffffffu);
        if (s < m_flow.items.size() && i < m_flow.items[s].size() && m_flow.items[s][i].intersects(wanted)) {
            ++it;
            continue;
        }
        m_spare.append(it.value());
        it = m_tiles.erase(it);
    }
    // The band's rows without a tile: those whose tile of the list before still serves take it back
    // first, so that no other row takes it; the rest take spare tiles and are built anew.
    QList<std::pair<int, int>> unserved;
    for (int s = 0; s < m_flow.items.size(); ++s) {
        const QList<QRectF>& frames = m_flow.items[s];
        // Frames grow downwards within a section: skip sections wholly outside the band.
        if (frames.isEmpty() || frames.last().bottom() < wanted.top() || frames.first().top() > wanted.bottom())
            continue;
        const auto first = std::lower_bound(frames.begin(), frames.end(), wanted.top(),
            [](const QRectF& f, qreal y) { return f.bottom() < y; });
        for (auto f = first; f != frames.end() && f->top() <= wanted.bottom(); ++f) {
            const int i = int(f - frames.begin());
            WalletTile*& tile = m_tiles[slot(s, i)];
            if (!tile && !m_keep.isEmpty()) {
                WalletTile* kept = m_keep.take(rowAt(s, i).key());
                if (kept && kept->words() == wordsAt(s, i)) {
                    m_spare.removeOne(kept);
                    tile = kept;
                } else if (kept) {
                    m_keep.insert(kept->row().key(), kept);
                }
            }
            if (!tile) {
                unserved.append({s, i});
                continue;
            }
            tile->setSelected(m_selected == Path {s, i});
            tile->setGeometry(f->translated(0, -top).toRect());
            tile->show();
        }
    }
    // The tiles the rows of the band's rest may still take back: m_keep's own, each under its row's
    // key, looked up here without writing out the key of every spare for every row.
    QSet<const WalletTile*> kept;
    if (!unserved.isEmpty())
        for (const WalletTile* tile : std::as_const(m_keep))
            kept.insert(tile);
    for (const auto& [s, i] : std::as_const(unserved)) {
        WalletTile*& tile = m_tiles[slot(s, i)];
        // A spare that is a card serves a card's row, and one that is not serves any other row: a
        // tile changing between them deletes a card's face or an item's logo square and makes the
        // other, shown through each of its views, out to assistive technology. Of those, one that
        // no row of the band's rest may take back goes first, then one still shown (showing a tile
        // does the same and asks the display where the pointer is), then one of the row's style,
        // whose badges serve the new row as they are. Without one a tile is made.
        const Style style = WalletLook::style(rowAt(s, i));
        qsizetype at = -1;
        int best = -1;
        for (qsizetype k = m_spare.size() - 1; k >= 0 && best < 7; --k) {
            const WalletTile* spare = m_spare[k];
            if ((spare->style() == Style::card) != (style == Style::card))
                continue;
            const int fit = (kept.contains(spare) ? 0 : 4) + (spare->isHidden() ? 0 : 2)
                + (spare->style() == style ? 1 : 0);
            if (fit > best) {
                at = k;
                best = fit;
            }
        }
        if (at >= 0) {
            tile = m_spare.takeAt(at);
            if (kept.remove(tile))
                m_keep.remove(tile->row().key());
        } else {
            tile = makeTile();
        }
        if (tile->row().isEntry()) {
            m_tileRowsBefore.append(tile->row());
            m_letGoOfTileRows.ask();
        }
        const QRect frame = m_flow.items[s][i].translated(0, -top).toRect();
        tile->configure(rowAt(s, i), wordsAt(s, i), m_seams ? *m_seams : noSeams(), frame.size());
        tile->setSelected(m_selected == Path {s, i});
        tile->setGeometry(frame);
        tile->show();
    }
    // Spares wait just above the screen, out of sight and, to assistive technology, off screen, for
    // rows to take them: moved and filled in, never hidden and shown again (each hide and show goes
    // through every view of the tile, out to assistive technology, and asks the display where the
    // pointer is). A spare holding the keyboard focus is hidden, so that the focus moves on.
    for (WalletTile* tile : std::as_const(m_spare)) {
        if (tile->isHidden() || tile->geometry().bottom() < 0)
            continue;
        if (tile->hasFocus())
            tile->hide();
        else
            tile->move(tile->x(), -tile->height() - 1);
    }
}

WalletTile* WalletCanvas::makeTile()
{
    auto* tile = new WalletTile(viewport());
    connect(tile, &WalletTile::pressed, this, &WalletCanvas::pressed);
    return tile;
}

int WalletCanvas::screenful(bool cards) const
{
    // Asked after every list: worked out again only for a new size of the screen.
    const QSize screenSize = viewport()->size();
    if (m_screenful.first != screenSize)
        m_screenful = {screenSize, {screenfulOf(false), screenfulOf(true)}};
    return cards ? m_screenful.second.second : m_screenful.second.first;
}

int WalletCanvas::screenfulOf(bool cards) const
{
    const qreal width = viewport()->width();
    const qreal height = viewport()->height();
    QList<QSizeF> sizes;
    if (cards)
        sizes = {fitted(Style::card, {cardWidth, cardHeight}, width), fitted(Style::card, {cardHeight, cardWidth}, width)};
    else
        sizes = {fitted(Style::icon, {iconWidth, estimate(Style::icon)}, width),
            fitted(Style::wide, {wideWidth, estimate(Style::wide)}, width)};
    int most = 0;
    for (const QSizeF& size : std::as_const(sizes)) {
        if (size.width() <= 0 || size.height() <= 0)
            continue;
        // Enough tiles to run past the screen's bottom, whatever the packing.
        const qsizetype enough = qsizetype(std::ceil(width / size.width()) + 1) * qsizetype(std::ceil(height / size.height()) + 2);
        FlowSection section;
        section.hasHeader = true;
        section.items = QList<QSizeF>(enough, size);
        const Flow laid = flow({section}, width);
        // Scrolled to the section's top, or half a line further.
        for (const qreal top : {qreal(0), headerHeight + size.height() / 2}) {
            const QRectF screen(0, top, width, height);
            most = std::max(most, int(std::count_if(laid.items[0].begin(), laid.items[0].end(),
                                      [&](const QRectF& frame) { return frame.intersects(screen); })));
        }
    }
    return most;
}

void WalletCanvas::makeSpare()
{
    if (m_screenOnly)
        return;
    int cards = 0;
    int others = 0;
    for (const QList<WalletTile*>& tiles : {m_tiles.values(), m_spare})
        for (const WalletTile* tile : tiles)
            ++(tile->style() == Style::card ? cards : others);
    for (const bool card : {false, true}) {
        if ((card ? cards : others) >= screenful(card))
            continue;
        // The list's first row of the kind gives the tile its parts (a logo square, or a card's
        // face and ring), which the row it later serves takes over.
        for (int s = 0; s < m_sections.size(); ++s) {
            const QList<Row>& rows = std::as_const(m_sections)[s].rows;
            for (int i = 0; i < rows.size(); ++i) {
                if (!rows[i].isEntry() || (WalletLook::style(rows[i]) == Style::card) != card)
                    continue;
                WalletTile* tile = makeTile();
                const QSize size = m_flow.items[s][i].size().toSize();
                tile->configure(rows[i], wordsAt(s, i), m_seams ? *m_seams : noSeams(), size);
                tile->setGeometry(QRect(QPoint(0, -size.height() - 1), size));
                tile->show();
                m_spare.append(tile);
                // One tile at a time: a key pressed meanwhile waits for one at most.
                m_spareLater->start();
                return;
            }
        }
    }
    m_wantSpares = false;
}

void WalletCanvas::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    m_wantSpares = true;
    if (std::abs(viewport()->width() - m_laidOutWidth) > 0.5)
        relayout();
    else {
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_flow.height)) - viewport()->height() + 24));
        placeTiles();
    }
}

void WalletCanvas::scrollContentsBy(int, int)
{
    m_screenOnly = false;
    placeTiles();
}

QList<Row> WalletCanvas::rows() const
{
    QList<Row> out;
    for (const WalletSection& section : m_sections)
        out.append(section.rows);
    return out;
}

std::optional<WalletCanvas::Path> WalletCanvas::indexPath(const QString& key) const
{
    for (int s = 0; s < m_sections.size(); ++s)
        for (int i = 0; i < m_sections[s].rows.size(); ++i)
            if (m_sections[s].rows[i].key() == key)
                return Path {s, i};
    return std::nullopt;
}

std::optional<Row> WalletCanvas::row(const Path& path) const
{
    if (path.section < 0 || path.section >= m_sections.size())
        return std::nullopt;
    const QList<Row>& rows = m_sections[path.section].rows;
    if (path.item < 0 || path.item >= rows.size())
        return std::nullopt;
    return rows[path.item];
}

QRectF WalletCanvas::frameOf(const Path& path)
{
    if (path.section < 0 || path.section >= m_flow.items.size() || path.item < 0
        || path.item >= m_flow.items[path.section].size())
        return {};
    if (m_estimated) {
        qsizetype at = path.item;
        for (int s = 0; s < path.section; ++s)
            at += std::as_const(m_sections)[s].rows.size();
        const QRectF& frame = m_flow.items[path.section][path.item];
        // Final once the rows through its line are measured and laid out: the tiles after it on
        // its line may be taller. Measuring ahead as far again as is measured keeps a walk over
        // every row from laying out at each one.
        if (m_firstUnmeasured <= at || !measuredTo(frame.top())) {
            measureThrough(std::max(at + 32, 2 * m_firstUnmeasured));
            relayout();
        }
    }
    return m_flow.items[path.section][path.item];
}

qreal WalletCanvas::contentHeight()
{
    if (m_estimated) {
        measureThrough(m_order.size() - 1);
        relayout();
    }
    return m_flow.height;
}

std::optional<WalletCanvas::Path> WalletCanvas::indexPath(const Row& row) const
{
    for (int s = 0; s < m_sections.size(); ++s)
        for (int i = 0; i < m_sections[s].rows.size(); ++i)
            if (m_sections[s].rows[i].sameKey(row))
                return Path {s, i};
    return std::nullopt;
}

void WalletCanvas::select(const QString& key, bool scroll)
{
    if (const auto path = indexPath(key))
        select(*path, scroll);
}

void WalletCanvas::select(const Row& row, bool scroll)
{
    if (const auto path = indexPath(row))
        select(*path, scroll);
}

void WalletCanvas::select(const Path& path_, bool scroll)
{
    const std::optional<Path> path = path_;
    m_selected = path;
    if (scroll) {
        const QRectF frame = frameOf(*path);
        const int top = verticalScrollBar()->value();
        const int h = viewport()->height();
        if (frame.top() < top)
            verticalScrollBar()->setValue(int(frame.top()) - 4);
        else if (frame.bottom() > top + h)
            verticalScrollBar()->setValue(int(frame.bottom()) - h + 4);
    }
    placeTiles();
}

void WalletCanvas::pressed(WalletTile* tile)
{
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        if (it.value() != tile)
            continue;
        const Path path {int(it.key() >> 32), int(it.key() & 0xffffffffu)};
        m_selected = path;
        placeTiles();
        if (onSelect)
            onSelect(row(path));
        return;
    }
}

void WalletCanvas::riseIn(double delay)
{
    QList<QWidget*> tiles;
    for (WalletTile* tile : visibleTiles().mid(0, 16))
        tiles.append(tile);
    QNMotion::stagger(tiles, 6, delay);
    // A tile tells its layer of every change it shows (its words, its selection, a card's face
    // turning): the picture it rises in keeps for the whole rise, not a quarter of a second.
    for (QWidget* tile : tiles)
        if (QNLayer* layer = QNLayer::of(tile))
            layer->reportsChanges = true;
}

QList<WalletTile*> WalletCanvas::visibleTiles() const
{
    QList<WalletTile*> out;
    const QRect screen = viewport()->rect();
    for (WalletTile* tile : m_tiles)
        if (tile->isVisible() && tile->geometry().intersects(screen))
            out.append(tile);
    std::stable_sort(out.begin(), out.end(), [](WalletTile* a, WalletTile* b) {
        if (a->y() != b->y())
            return a->y() < b->y();
        return a->x() < b->x();
    });
    return out;
}

// --- WalletShelfBar ---

WalletShelfBar::WalletShelfBar(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(44);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(int(QNSpace::l), 0, int(QNSpace::m), 0);
    row->setSpacing(int(QNSpace::m));
    auto* scroll = new QScrollArea(this);
    ScrollArea::setUp(scroll, Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_chipRow = new QWidget;
    m_chips = new QHBoxLayout(m_chipRow);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(int(QNSpace::xs));
    m_chips->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    scroll->setWidget(m_chipRow);
    row->addWidget(scroll, 1);
    auto* trailingBox = new QWidget(this);
    m_trailing = new QHBoxLayout(trailingBox);
    m_trailing->setContentsMargins(0, 0, 0, 0);
    m_trailing->setSpacing(int(QNSpace::xs));
    trailingBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(trailingBox, 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row, 1);
    column->addWidget(new Hairline(false, this));
}

void WalletShelfBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QNBlend::rail().resolve(QN::effectiveLook(this)));
}
