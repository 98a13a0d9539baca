/*
 * Builds the shelf bar with its chips, trailing buttons and menus, and turns clicks on them and on
 * the kind segments into a new shelf and kind filter. fillShelves rebuilds the whole bar from the
 * current data and counts; a large vault is counted on the thread pool, which calls fillShelves
 * again when done. Click handlers carry an index or a title rather than a shelf, and look it up in
 * lists kept on the view. Most handlers end in reload or choose.
 */
#include "window/MainView.h"

#include "app/views/UI.h"
#include "app/main/EntryRow.h"
#include "text/VaultL.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "design/surfaces/QNSurface.h"
#include "window/MainViewParts.h"
#include "window/WalletCanvas.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

using namespace MainList;
using MainViewParts::symbolIcon;
using VaultL::lt;

// --- Shelf bar ---

void MainView::fillShelves()
{
    QHBoxLayout* row = m_shelfBar->chips();
    // The chips and the lists their handlers index are cleared together, so an index always
    // belongs to the chips now on the bar.
    MainViewParts::clearLater(row);
    m_chipViews.clear();
    m_chipShelves.clear();
    // For a large vault this only starts a count, and the chips below are drawn from the earlier
    // m_counts.
    m_menuChips.clear();
    if (m_countedFrom != m_data)
        countShelvesFor(m_data);
    const QList<Chip> chips = MainList::chips(m_counts, m_shelf, m_kindFilter, m_seams);
    for (const Chip& chip : chips) {
        auto* view = new QNChip(UI::buttonText(chip.label), chip.symbol);
        view->setOn(chip.on);
        view->setToolTip(UI::plainTip(chip.tooltip));
        // A chip either opens its shelf or drops a menu, and each sort is numbered in its own
        // list. A shelf chip, a menu chip and another shelf chip get 0, 0 and 1, so the two
        // indices must not be mixed.
        if (chip.shelf) {
            const int index = int(m_chipShelves.size());
            m_chipShelves.append(*chip.shelf);
            connect(view, &QPushButton::clicked, this, [this, index] { chipPressed(index); });
        } else {
            const int index = int(m_menuChips.size());
            m_menuChips.append(chip.items);
            connect(view, &QPushButton::clicked, this, [this, index, view] { popOnce(chipMenu(index), view); });
        }
        row->addWidget(view);
        m_chipViews.append(view);
    }
    // The stretch is a layout item too, so clearLater removes it with the chips and it has to be
    // added on every fill.
    row->addStretch(1);

    QHBoxLayout* trailing = m_shelfBar->trailing();
    MainViewParts::clearLater(trailing);
    m_trailingViews.clear();
    using C = Shelf::Case;
    const auto kindFor = [this](bool chosen) { return chosen ? QNButton::Kind::secondary : QNButton::Kind::quiet; };
    auto* overview = new QNButton(lt("Overview", "نظرة عامة"), kindFor(m_shelf.which == C::overview),
        QNButton::Size::small, QStringLiteral("chart.bar.xaxis"));
    overview->setToolTip(lt("Your Rariv at a glance: getting set up, security, storage and your Quenor apps",
        "Rariv في لمحة: الإعداد والأمان والتخزين وتطبيقات Quenor"));
    connect(overview, &QPushButton::clicked, this, [this] { openOverview(); });
    const int n = securityCount(*m_data);
    auto* security = new QNButton(counted(lt("Security check", "فحص الأمان"), n), kindFor(m_shelf.which == C::health),
        QNButton::Size::small, QStringLiteral("checkmark.shield"));
    security->setToolTip(n > 0 ? VaultL::t(QStringLiteral("%1 to look at: reused, weak or leaked passwords and more").arg(n),
                                     VaultL::n(n) + QStringLiteral(" للمراجعة: كلمات مرور مكررة أو ضعيفة أو مسرّبة وغيرها"))
                               : lt("Check your passwords: reused, weak or leaked",
                                   "افحص كلمات مرورك: المكررة أو الضعيفة أو المسرّبة"));
    connect(security, &QPushButton::clicked, this, [this] { openHealthShelf(); });
    const int m = sharingCount(*m_data);
    // One button stands for three shelves, so it looks chosen on any of them; the menu under it
    // ticks the exact one.
    auto* sharing = new QNButton(counted(lt("Sharing", "المشاركة"), m),
        kindFor(m_shelf.which == C::shared || m_shelf.which == C::requests || m_shelf.which == C::links),
        QNButton::Size::small, QStringLiteral("person.2"));
    sharing->setToolTip(lt("Shared with me, requests and the one-time links you sent",
        "المشترك معي والطلبات والروابط لمرة واحدة التي أرسلتها"));
    connect(sharing, &QPushButton::clicked, this, [this, sharing] { popOnce(sharingMenu(), sharing); });
    auto* trash = new QNIconButton(QStringLiteral("trash"),
        lt("The Trash and the computer's Trash", "المهملات ومهملات الحاسوب"));
    trash->setLit(m_shelf.which == C::trash || m_shelf.which == C::macTrash);
    trash->setToolTip(trash->accessibleName());
    connect(trash, &QPushButton::clicked, this, [this, trash] { popOnce(trashMenu(), trash); });
    auto* settings = new QNIconButton(QStringLiteral("gearshape"), lt("Settings and storage", "الإعدادات والتخزين"));
    // Usage is optional; without it the tooltip falls back to the button's own name.
    if (m_data->usage)
        settings->setToolTip(VaultL::t(QStringLiteral("Settings"), QStringLiteral("الإعدادات")) + dot()
            + UI::usage(m_data->usage->used, m_data->usage->allowance));
    else
        settings->setToolTip(settings->accessibleName());
    connect(settings, &QPushButton::clicked, this, [this, settings] { popOnce(settingsMenu(), settings); });
    for (QWidget* b : std::initializer_list<QWidget*> {overview, security, sharing, trash, settings}) {
        trailing->addWidget(b);
        m_trailingViews.append(b);
    }
}

void MainView::countShelvesFor(const MainList::Data& data)
{
    // Brands, categories and smart lists read every item: a large vault counts on the thread
    // pool, and the bar keeps its last counts until the new ones arrive.
    constexpr qsizetype countHere = 2000;
    // 1,999 entries are counted right here, and the new counts are ready on return; from 2,000 on,
    // the method returns before they are.
    if (data->entries.size() < countHere) {
        m_counts = countShelves(*data, m_seams, now());
        m_countedFrom = data;
        return;
    }
    // The bar can be filled again while a count is running; the same data must not start a second
    // one.
    if (m_counting == data)
        return;
    m_counting = data;
    // The pool gets plain values only: the slots' answers are read here first.
    MainSeams values;
    if (m_seams.familyEmails)
        values.familyEmails = [emails = m_seams.familyEmails()] { return emails; };
    if (m_seams.lastUses)
        values.lastUses = [used = m_seams.lastUses()] { return used; };
    // Providers are counted here and put into the pool's result when it arrives. Trashed entries
    // and records without a provider are left out.
    QMap<QString, int> providers;
    for (const VaultEntry& e : data->entries)
        if (!e.trashed)
            if (const auto p = e.record.provider())
                ++providers[*p];
    // Read once and passed along, so the whole count uses a single moment.
    const double at = now();
    auto* watcher = new QFutureWatcher<MainList::ShelfCounts>(this);
    QPointer<MainView> self(this);
    connect(watcher, &QFutureWatcher<MainList::ShelfCounts>::finished, this, [self, watcher, data, providers] {
        watcher->deleteLater();
        // Newer data has replaced m_counting, so this result is out of date. If a count for B
        // begins while A is still being counted, A's result is dropped here and B's is kept.
        if (!self || self->m_counting != data)
            return;
        self->m_counts = watcher->result();
        self->m_counts.providers = providers;
        // Must be set before fillShelves is called below: otherwise the bar would find its counts
        // out of date and start the same count again, without end.
        self->m_countedFrom = data;
        self->m_counting.reset();
        // If the view has moved on to other data, the bar is not redrawn from these counts.
        if (self->m_data == data)
            self->fillShelves();
    });
    // Set only after finished is connected, so that a very quick count cannot end unnoticed. The
    // pool's function holds its own copies and does not touch the view.
    watcher->setFuture(QtConcurrent::run([data, values, at] { return countShelves(*data, values, at); }));
}

void MainView::chipPressed(int index)
{
    if (index < 0 || index >= m_chipShelves.size())
        return;
    choose(m_chipShelves[index]);
}

QMenu* MainView::chipMenu(int menuChip)
{
    if (menuChip < 0 || menuChip >= m_menuChips.size())
        return nullptr;
    // Copied because the bar may be refilled while the menu is open, which clears m_menuChips. The
    // actions index this copy, so they still pick the item the person saw.
    m_chipMenuItems = m_menuChips[menuChip];
    auto* menu = new QMenu(this);
    for (int i = 0; i < m_chipMenuItems.size(); ++i) {
        const ShelfItem& item = m_chipMenuItems[i];
        QAction* action = menu->addAction(UI::buttonText(counted(item.name, item.count)), this, [this, i] { pickChipMenu(i); });
        action->setCheckable(true);
        action->setChecked(item.shelf == m_shelf);
    }
    return menu;
}

void MainView::pickChipMenu(int item)
{
    if (item < 0 || item >= m_chipMenuItems.size())
        return;
    const Shelf s = m_chipMenuItems[item].shelf;
    using C = Shelf::Case;
    // These four set the shelf directly, which leaves the kind filter as it is; any other shelf
    // goes through choose().
    if (s.which == C::provider || s.which == C::brand || s.which == C::category || s.which == C::smart) {
        m_shelf = s;
        reload(false);
    } else {
        choose(s);
    }
}

namespace {

// Adds one ticked-or-not action per shelf. The visible text may carry a count, so the handler
// passes the plain title, and menuShelf finds the shelf again from it.
void shelfItems(QMenu* menu, const QList<ShelfItem>& items, const Shelf& current, MainView* view)
{
    for (const ShelfItem& item : items) {
        const QString title = item.shelf.title();
        QAction* action = menu->addAction(symbolIcon(ShelfRow::outline(item.shelf.symbol())),
            UI::buttonText(counted(title, item.count)), view, [view, title] { view->menuShelf(title); });
        // Keeps the plain title on the action, apart from the text shown with its count.
        action->setData(title);
        action->setCheckable(true);
        action->setChecked(item.shelf == current);
    }
}

} // namespace

QMenu* MainView::sharingMenu()
{
    auto* menu = new QMenu(this);
    shelfItems(menu, sharingItems(*m_data), m_shelf, this);
    menu->addSeparator();
    menu->addAction(symbolIcon(QStringLiteral("tray.and.arrow.down")), lt("Ask someone for…", "اطلب من شخص…"), this,
        [this] { askSomeone(); });
    return menu;
}

QMenu* MainView::trashMenu()
{
    auto* menu = new QMenu(this);
    shelfItems(menu, trashItems(*m_data), m_shelf, this);
    return menu;
}

QMenu* MainView::settingsMenu()
{
    auto* menu = new QMenu(this);
    if (m_data->usage) {
        // Disabled, as it only tells how much storage is used.
        menu->addAction(UI::usage(m_data->usage->used, m_data->usage->allowance))->setEnabled(false);
        menu->addSeparator();
    }
    menu->addAction(symbolIcon(QStringLiteral("gearshape")), lt("Settings…", "الإعدادات…"), this,
        [this] { openSettings(); });
    menu->addAction(symbolIcon(QStringLiteral("square.and.arrow.down")),
        lt("Bring in passwords…", "إحضار كلمات المرور…"), this, [this] { bringIn(); });
    return menu;
}

void MainView::popOnce(QMenu* menu, QWidget* under)
{
    if (!menu)
        return;
    // Built for this press alone: it goes once it closes, whatever closed it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A menu that is never shown never closes, so delete-on-close would not free it; it has to be
    // deleted here.
    if (!under) {
        menu->deleteLater();
        return;
    }
    popUnder(menu, under);
}

void MainView::menuShelf(const QString& title)
{
    using C = Shelf::Case;
    // Shelves are matched by title, which works because shelfItems takes its titles from the same
    // title() call. A shelf newly added to the sharing or trash menu must be listed here too, or
    // clicking it does nothing.
    for (const C which : {C::shared, C::requests, C::links, C::trash, C::macTrash})
        if (Shelf::fixed(which).title() == title) {
            choose(Shelf::fixed(which));
            return;
        }
}

void MainView::popUnder(QMenu* menu, QWidget* under)
{
    if (!menu || !under)
        return;
    // In a right-to-left layout the menu's right edge lines up with the widget's. For a widget 40
    // wide and a menu 200 wide, x is -160, so the menu spans -160 to 40. popup() returns at once
    // and does not wait for a choice.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QPoint at(rtl ? under->width() - menu->sizeHint().width() : 0, under->height() + int(QNSpace::xs));
    menu->popup(under->mapToGlobal(at));
}

void MainView::openOverview()
{
    m_shelf = Shelf::fixed(Shelf::Case::overview);
    // The filter is cleared with the shelf change, so a kind picked earlier does not carry over to
    // the overview.
    m_kindFilter.reset();
    reload(false);
}

void MainView::openHealthShelf()
{
    m_shelf = Shelf::fixed(Shelf::Case::health);
    m_kindFilter.reset();
    reload(false);
}

// --- Kind segments ---

void MainView::pickKind(int index)
{
    // Positions within kindOrder are kinds, moreSegment opens the menu, and any other index is
    // ignored.
    if (index >= 0 && index < kindOrder.size()) {
        m_kindFilter = kindOrder[index];
        // Worked out from the old shelf and the new filter, so the filter has to be assigned
        // first.
        m_shelf = afterKindPick(m_shelf, m_kindFilter);
        reload(false);
        return;
    }
    if (index != moreSegment)
        return;
    QMenu* menu = moreMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<MainView> self(this);
    connect(menu, &QMenu::aboutToHide, this, [self] {
        // After a chosen item has run: the segments show the state again.
        QTimer::singleShot(0, self, [self] {
            if (!self)
                return;
            // Closing the menu without a choice leaves the state as it was while the control still
            // sits on the menu's segment; this moves it back. After a choice, the same step shows
            // the segment for the new state.
            const int segment = segmentOf(self->m_shelf, self->m_kindFilter);
            if (self->m_kinds->selected() != segment)
                self->m_kinds->select(segment, false);
        });
    });
    const QPoint at(m_kinds->width() - 60, m_kinds->height() + int(QNSpace::xs));
    menu->popup(m_kinds->mapToGlobal(at));
}

QMenu* MainView::moreMenu()
{
    auto* menu = new QMenu(this);
    for (const KindItem& item : moreKinds(*m_data, m_kindFilter)) {
        // Copied because the list being looped over is gone by the time an action is clicked.
        const Kind kind = item.kind;
        QAction* action = menu->addAction(
            symbolIcon(VaultRecord::symbol(kind)), UI::buttonText(item.title), this, [this, kind] { pickMoreKind(kind); });
        action->setCheckable(true);
        action->setChecked(item.ticked);
    }
    return menu;
}

void MainView::pickMoreKind(Kind kind)
{
    m_kindFilter = kind;
    // Unlike afterKindPick, this derives the next shelf from the current one alone, without the
    // new filter. Both must be set before the reload.
    m_shelf = afterMoreKind(m_shelf);
    reload(false);
}
