#include "window/MainView.h"

#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "app/views/UsageBar.h"
#include "text/VaultL.h"
#include "core/records/VaultText.h"
#include "text/VaultTime.h"
#include "design/tokens/QNBlend.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "design/motion/QNMotion.h"
#include "design/display/QNNotice.h"
#include "design/display/QNScoreRing.h"
#include "design/surfaces/QNSurface.h"
#include "design/messages/QNToast.h"
#include "design/surfaces/QNViews.h"
#include "window/DetailStandIn.h"
#include "window/MainViewParts.h"
#include "window/UndoBar.h"
#include "window/WalletCanvas.h"
#include "window/WalletTile.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <tuple>

using namespace MainList;

namespace {

using VaultL::lt;

QCoro::Task<void> runUndo(QPointer<MainView> view, VaultSession* session, MainViewHost::Undo undo)
{
    try {
        co_await undo();
        co_await session->refresh();
        Toast::show(lt("Undone.", "تم التراجع."), QStringLiteral("checkmark.circle.fill"), view ? view->window() : nullptr);
    } catch (const std::exception& error) {
        Toast::warn(UI::failure(error), view ? view->window() : nullptr);
    }
}

QCoro::Task<void> refreshTask(QPointer<MainView> view, VaultSession* session)
{
    try {
        co_await session->refresh();
    } catch (const std::exception& error) {
        Toast::warn(UI::failure(error), view ? view->window() : nullptr);
    }
}

QCoro::Task<void> leakTask(VaultSession* session)
{
    co_await session->checkLeaks();
}

} // namespace

MainView::MainView(VaultSession& session, MainSeams seams, Source source, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_seams(std::move(seams))
    , m_source(std::move(source))
{
    build();
    reload(false);
}

MainView::~MainView() = default;

QWidget* MainView::healthCard() const
{
    return m_health;
}

double MainView::now() const
{
    return VaultTime::now();
}

MainList::Data MainView::data() const
{
    if (m_source)
        return m_source();
    const VaultSession::Snapshot& s = m_session.snapshot();
    // The session replaces its lists at every refresh: lists that still share their storage with
    // the last copy mean nothing changed, and the counts made from it still hold.
    if (m_data && m_data->entries.constData() == s.entries.constData() && m_data->entries.size() == s.entries.size()
        && m_data->findings.constData() == s.findings.constData() && m_data->incoming.constData() == s.incoming.constData()
        && m_data->once.constData() == s.once.constData() && m_data->asked.constData() == s.asked.constData()
        && m_data->asking.constData() == s.asking.constData() && m_data->links.constData() == s.links.constData()
        && m_data->macTrash.constData() == s.macTrash.constData() && m_data->apps.constData() == s.apps.constData()
        && m_data->usage == s.usage)
        return m_data;
    auto d = std::make_shared<MainData>();
    d->entries = s.entries;
    d->macTrash = s.macTrash;
    d->incoming = s.incoming;
    d->once = s.once;
    d->asked = s.asked;
    d->asking = s.asking;
    d->links = s.links;
    d->findings = s.findings;
    d->usage = s.usage;
    d->apps = s.apps;
    d->indexProblems();
    return d;
}

QString MainView::searchText() const
{
    return m_search->text();
}

// --- The rebuild ---

void MainView::reload(bool typing)
{
    if (!typing || !m_data) {
        m_data = data();
        m_texts.prepare(m_data);
    }
    const QString text = searchText();
    const bool searching = !text.isEmpty();
    using C = Shelf::Case;

    if (!typing)
        fillShelves();

    const int segment = segmentOf(m_shelf, m_kindFilter);
    if (m_kinds->selected() != segment)
        m_kinds->select(segment, true);

    const QString heading = QNBlend::headline(MainList::title(m_shelf, m_kindFilter, searching));
    // Most keys of a search keep the heading: its display font is looked up (among every font
    // family installed) only for a new one.
    if (heading != m_listTitle->text()) {
        m_listTitle->setFont(QNBlend::serif(QNBlend::pageSize, heading));
        m_listTitle->setText(heading);
    }

    const bool listWasVisible = m_dashboard->isHidden() && m_trashBackup->isHidden();
    const bool trashShown = m_shelf.which == C::macTrash && !searching;
    const bool special = m_shelf.which == C::overview ? !searching : trashShown;
    m_dashboard->setVisible(m_shelf.which == C::overview && !searching);
    m_trashBackup->setVisible(trashShown);
    m_canvasColumn->setVisible(!special);
    m_detail->setVisible(!special);
    m_panelEdge->setVisible(!special);
    if (m_shelf.which == C::overview && !searching && m_seams.reloadDashboard)
        m_seams.reloadDashboard(m_dashboard);
    if (trashShown && m_seams.reloadTrashBackup)
        m_seams.reloadTrashBackup(m_trashBackup);

    const bool notUsed = m_shelf.which == C::smart && m_shelf.text == QStringLiteral("notUsed");
    const bool onHealth = m_shelf.which == C::health;
    m_securityBar->setVisible((onHealth || notUsed) && !searching);
    m_score->setVisible(onHealth);
    m_leakSwitch->setVisible(onHealth);
    m_closeUnusedButton->setVisible(notUsed);

    if (!typing)
        securityFigures();
    showHealth(m_lastPoints, m_lastLogins);

    Listed listed;
    const QStringList words = VaultText::searchWords(text);
    if (!words.isEmpty()) {
        listed.entries = MainList::search(m_data, words, m_texts);
    } else {
        listed = shelfList(m_data, m_shelf, m_seams, now());
        filterKind(listed, m_shelf, m_kindFilter);
    }

    const std::optional<Row> selected = m_detailRow;
    // A keystroke reads the snapshot, icons included, the pane and the tiles were built from: a
    // pane still showing the row chosen shows it as it is, and is built anew only for another row;
    // the tiles of rows that stay are kept.
    const bool sameSnapshot = typing && m_drawnFrom == m_data;
    QList<Row> before = m_shown;
    // Most lists have no extra rows: the entries' list is then shared, not copied row by row.
    m_shown = listed.extra.isEmpty() ? listed.entries : listed.extra + listed.entries;
    m_listCount->setText(m_shown.isEmpty() ? QString() : VaultL::n(m_shown.size()));
    bool changed = before.size() != m_shown.size();
    // A list shared with the one before holds the same rows (a search that found the same texts).
    if (!before.isSharedWith(m_shown))
        for (int i = 0; !changed && i < m_shown.size(); ++i)
            changed = !std::as_const(before)[i].sameKey(std::as_const(m_shown)[i]);
    // Rows of one snapshot with the same keys are the same rows: the list as drawn still holds.
    // Anything but a keystroke (another shelf, a new snapshot, icons that arrived) draws anew.
    const bool asDrawn = typing && !changed && m_drawnFrom == m_data && m_drawnSearching == searching;
    if (!asDrawn) {
        QList<Row> recent;
        if (m_shelf.which == C::everything && !searching && m_seams.recent)
            for (const VaultEntry& e : m_seams.recent(6))
                recent.append(Row::ofEntry(e));
        m_canvas->show(sections(listed.extra, listed.entries, searching, m_shelf, m_kindFilter, *m_data, recent),
            onHealth && !searching, sameSnapshot);
        m_drawnFrom = m_data;
        m_drawnSearching = searching;
    }

    m_shownBefore(std::move(before));
    fillNotices(searching);

    if (changed && !special && m_canvasColumn->isVisible())
        m_canvas->riseIn(0);
    if (!special && !listWasVisible)
        QNMotion::stagger({m_canvasColumn, m_detail}, 8, 0);

    // The empty state is made afresh only when it shows: every reload that shows it makes it.
    const bool empty = m_shown.isEmpty() && !special;
    if (empty)
        showEmpty(searching);
    m_emptyBox->setVisible(empty);
    placeRegions();

    // While typing, the pane waits for the list's frame: its build costs as much as the rest of
    // the keystroke, and a person looks at the list as it narrows.
    const auto choose = [&](const Row& row) {
        if (!sameSnapshot || !selected || !row.sameKey(*selected))
            showDetail(row, typing);
    };
    if (selected) {
        // A search's rows stand on the snapshot's own items: there the row chosen, when it is one
        // of them too, is found by the entry's place, without reading the item of every row passed
        // over (a long list whose chosen row has left it). A copy (a recent or smart list's item)
        // is found by its key, as are the rows of other lists, which may be copies.
        const VaultEntry* chosen = !words.isEmpty() && selected->isEntry() && m_data->holds(selected->entry())
            ? &selected->entry()
            : nullptr;
        for (const Row& row : std::as_const(m_shown))
            if (chosen ? row.isEntry() && &row.entry() == chosen : row.sameKey(*selected)) {
                m_canvas->select(row, false);
                choose(row);
                return;
            }
    }
    const QList<WalletSection>& drawn = m_canvas->sections();
    for (int s = 0; s < drawn.size(); ++s)
        if (!drawn[s].rows.isEmpty()) {
            const Row first = drawn[s].rows.first();
            m_canvas->select(WalletCanvas::Path {s, 0}, false);
            choose(first);
            return;
        }
    showDetail(std::nullopt, typing);
}

void MainView::showDetail(const std::optional<Row>& row, bool afterFrame)
{
    m_detailRow = row;
    if (afterFrame) {
        m_paneLater.ask();
        return;
    }
    m_paneLater.cancel();
    if (m_seams.showDetail)
        m_seams.showDetail(m_detail, row);
    else if (auto* standIn = dynamic_cast<DetailStandIn*>(m_detail))
        standIn->showRow(row, now());
}

void MainView::securityFigures()
{
    const MainData& d = *m_data;
    m_leakSwitch->setChecked(VaultSession::leakCheckOn());
    m_lastLogins = int(std::count_if(d.entries.begin(), d.entries.end(),
        [](const VaultEntry& e) { return !e.trashed && e.record.kind == Kind::login; }));
    const bool onHealth = m_shelf.which == Shelf::Case::health;
    // The merge button shows on the Security check only: elsewhere its groups are not looked for.
    const QList<QList<VaultEntry>> dups
        = onHealth && m_seams.duplicates ? m_seams.duplicates(d.entries) : QList<QList<VaultEntry>>();
    m_mergeButton->setVisible(onHealth && !dups.isEmpty());
    m_checkAllButton->setVisible(onHealth);
    const int fixable = onHealth && m_seams.fixable ? m_seams.fixable(d.entries) : 0;
    m_fixButton->setVisible(fixable > 0);
    m_fixButton->setTitle(fixTitle(fixable));
    m_mergeButton->setTitle(mergeTitle(int(dups.size())));
    m_lastPoints = m_seams.score ? m_seams.score(d.entries, d.findings) : 100;
    m_score->setText(scoreLine(m_lastPoints, m_lastLogins));
}

void MainView::showHealth(int points, int logins)
{
    using C = Shelf::Case;
    const bool shelfFits = m_shelf.which == C::brand || m_shelf.which == C::health
        || (m_shelf.which == C::everything && (!m_kindFilter || m_kindFilter == Kind::login));
    // Without a score there is nothing for the card to say.
    if (logins <= 0 || !shelfFits || !m_seams.score) {
        m_health->hide();
        return;
    }
    m_health->setVisible(searchText().isEmpty());
    const QString word = healthWord(points);
    m_healthWord->setText(word);
    m_healthPress->setAccessibleName(VaultL::t(QStringLiteral("Security score %1 out of 100, %2. Open the Security check")
                                                   .arg(points)
                                                   .arg(word),
        QStringLiteral("نتيجة الأمان ") + VaultL::n(points) + QStringLiteral(" من 100، ") + word
            + QStringLiteral(". افتح فحص الأمان")));
    static_cast<QNLabel*>(m_healthWord)->setColor(QNScoreRing::color(points));
    m_healthBar->setFraction(points / 100.0);
    if (m_countedScore == points) {
        m_healthNumber->setText(VaultL::n(points));
        return;
    }
    m_countedScore = points;
    m_healthNumber->setText(QStringLiteral("0"));
    // In the app's digits all the way, so the number the count ends on is the one the Security
    // check shows.
    QNMotion::countUp(m_healthNumber, points, [](double v) { return VaultL::n(qint64(std::round(v))); });
}

void MainView::fillNotices(bool searching)
{
    // Out of sight, the notice waits as it was: each of its views hidden and let go would cost the
    // first key of a search as much as the list's change does. It is made afresh when it shows.
    if (m_shelf.which != Shelf::Case::everything || m_kindFilter || searching || !m_seams.setupSteps
        || AppConfig::defaults().value(QStringLiteral("setup.hidden")).toBool()) {
        m_notices->hide();
        return;
    }
    MainViewParts::clearLater(m_noticesBox);
    const QList<MainSeams::Step> steps = m_seams.setupSteps(session());
    QList<MainSeams::Step> remaining;
    for (const auto& step : steps)
        if (!step.done)
            remaining.append(step);
    if (remaining.isEmpty()) {
        m_notices->hide();
        return;
    }
    const MainSeams::Step first = remaining.first();
    const int total = int(steps.size());
    const int done = total - int(remaining.size());
    auto* notice = new QNNotice(VaultL::t(QStringLiteral("%1 of %2 done. ").arg(done).arg(total),
                                    VaultL::n(done) + QStringLiteral(" من ") + VaultL::n(total)
                                        + QStringLiteral(" تمّت. "))
            + first.line,
        QNTone::info, VaultL::t(QStringLiteral("Next: "), QStringLiteral("التالي: ")) + first.title, UI::buttonText(first.button),
        false);
    QPointer<MainView> self(this);
    notice->onAction = [self, command = first.command] {
        if (self)
            self->runSetup(command);
    };
    if (notice->actionButton())
        notice->actionButton()->setToolTip(UI::plainTip(first.title));
    auto* all = new QNButton(lt("See all steps", "كل الخطوات"), QNButton::Kind::quiet, QNButton::Size::small);
    all->setToolTip(lt("Open the overview: every set-up step, security and storage",
        "افتح النظرة العامة: كل خطوات الإعداد والأمان والتخزين"));
    connect(all, &QPushButton::clicked, this, [this] { openOverview(); });
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(QNSpace::s));
    box->addWidget(notice, 1);
    box->addWidget(all, 0);
    m_noticesBox->addWidget(row);
    m_notices->show();
}

void MainView::runSetup(MainSeams::SetupCommand command)
{
    using S = MainSeams::SetupCommand;
    switch (command) {
    case S::bringIn: bringIn(); break;
    case S::bringInKeys: bringInKeys(); break;
    case S::bringInNotes: bringInNotes(); break;
    case S::scanComputer: scanComputer(); break;
    case S::saveKit: saveKit(); break;
    case S::allowFilling: allowFilling(); break;
    case S::showPlans: showPlansFromGuide(); break;
    }
}

void MainView::showEmpty(bool)
{
    QLayout* box = m_emptyBox->layout();
    MainViewParts::clearLater(box);
    const EmptyState state = emptyState(m_shelf, m_kindFilter, searchText(), *m_data);
    auto* shown = new QNEmptyState(state.symbol, state.title, state.message, nullptr, m_emptyBox);
    box->addWidget(shown);
    // A child made under a box already on screen stays hidden until the event loop shows it, and
    // the box is measured before that: shown now, it has its height when the box is sized.
    shown->show();
}

// --- Navigation ---

void MainView::choose(const Shelf& shelf)
{
    std::tie(m_shelf, m_kindFilter) = chosen(shelf);
    reload(false);
}

void MainView::select(const QUuid& id)
{
    selectKey(Row::key(id));
}

void MainView::selectKey(const QString& key)
{
    for (const Row& row : std::as_const(m_shown))
        if (row.key() == key) {
            m_canvas->select(key, true);
            showDetail(row);
            return;
        }
}

bool MainView::hasRow(const QUuid& id) const
{
    const QString key = Row::key(id);
    return std::any_of(m_shown.begin(), m_shown.end(), [&](const Row& row) { return row.key() == key; });
}

void MainView::offerUndo(const QString& message, Undo undo)
{
    QPointer<MainView> self(this);
    VaultSession* session = &m_session;
    m_undoBar->show(message, [self, session, undo = std::move(undo)] { runUndo(self, session, undo); });
    placeRegions();
}

void MainView::demoUndo()
{
    m_undoBar->demoPress();
}

void MainView::startSearch(const QString& text)
{
    const QSignalBlocker quiet(m_search);
    m_search->setText(text);
    reload(false);
    m_search->setFocus();
    m_search->setCursorPosition(int(text.size()));
}

void MainView::focusSearch()
{
    m_shelf = Shelf::fixed(Shelf::Case::everything);
    m_kindFilter.reset();
    reload(false);
    m_search->setFocus();
}

void MainView::focusSearchField()
{
    m_search->setFocus();
}

QStringList MainView::titles() const
{
    QStringList out;
    for (const Row& row : m_shown)
        if (row.isEntry())
            out.append(row.entry().record.title);
    return out;
}

// --- Refreshing ---

void MainView::iconsArrived()
{
    // Only the list shows site icons: the light reload of typing, and none while the Overview or
    // the Trash backup covers the list.
    if (isVisible() && !m_canvasColumn->isHidden()) {
        m_drawnFrom.reset(); // the tiles take the icons only when drawn again
        reload(true);
    }
}

void MainView::warn(const std::exception& error)
{
    Toast::warn(UI::failure(error), window());
}

void MainView::refresh()
{
    refreshTask(QPointer<MainView>(this), &m_session);
}

void MainView::leakSwitched(bool on)
{
    VaultSession::setLeakCheckOn(on);
    if (!on) {
        m_session.setLeaked({});
        reload(false);
        return;
    }
    leakTask(&m_session);
}
