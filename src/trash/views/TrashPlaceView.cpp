/*
 * Shows the backed-up Trash with its status, notice and search, and carries out what is asked of a
 * row. The controller's changed notice, typing in the search, and the start and end of a row's
 * work all go through reload, which fetches the backups afresh and resets the list if its
 * signature differs. Row buttons and the context menu meet in act, which asks before a delete;
 * work then runs the action as a coroutine. m_busy holds the ids at work: it bars a second action
 * on the same row, keeps the spin timer going and is read by the delegate.
 */
#include "trash/views/TrashPlaceView.h"

#include "app/session/VaultSession.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "design/controls/QNButton.h"
#include "design/display/QNOrbLoader.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "design/surfaces/QNKitView.h"
#include "design/surfaces/QNSurface.h"
#include "platform/apps/FileManager.h"
#include "text/VaultL.h"
#include "trash/control/TrashBackupControl.h"
#include "trash/views/FolderAccessSheet.h"
#include "trash/views/TrashListModel.h"
#include "trash/views/TrashRowDelegate.h"
#include "trash/views/TrashRows.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using VaultL::lt;

// Moves the hover of the row buttons with the pointer.
class HoverWatch : public QObject {
public:
    HoverWatch(QListView* list, TrashRowDelegate* delegate)
        : QObject(list)
        , m_list(list)
        , m_delegate(delegate)
    {
        // Without tracking, Qt sends move events only while a button is held. The filter sits on
        // the viewport because that is the widget which receives them, not the list around it.
        list->viewport()->setMouseTracking(true);
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = m_list->indexAt(at);
            m_delegate->setHover(index,
                index.isValid() ? TrashRowDelegate::partAt(at, m_list->visualRect(index), m_list->layoutDirection())
                                : TrashRowDelegate::Part::none);
            m_list->viewport()->update();
        } else if (event->type() == QEvent::Leave) {
            m_delegate->setHover({}, TrashRowDelegate::Part::none);
            m_list->viewport()->update();
        }
        return false;
    }

private:
    QListView* m_list;
    TrashRowDelegate* m_delegate;
};

} // namespace

TrashPlaceView::TrashPlaceView(QWidget* parent)
    : TrashPlaceView(
        TrashBackupControl::shared(),
        [] {
            // Runs at each call of the source, so every reload and every lookup sees the session's
            // snapshot as it is then.
            const VaultSession::Snapshot& snapshot = VaultSession::shared().snapshot();
            return Backups {snapshot.macTrash, snapshot.usage};
        },
        Clock(), parent)
{ }

TrashPlaceView::TrashPlaceView(
    TrashBackupControl& controller, std::function<Backups()> source, Clock clock, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_source(std::move(source))
    , m_clock(std::move(clock))
{
    // Has to come first: reload writes to the widgets made here, and a changed notice would too.
    build();
    connect(&m_controller, &TrashBackupControl::changed, this, &TrashPlaceView::reload);
    reload();
}

TrashPlaceView::~TrashPlaceView() = default;

int TrashPlaceView::days() const
{
    return m_backups.usage ? m_backups.usage->macTrashDays : 90;
}

const QList<VaultEntry>& TrashPlaceView::listed() const
{
    return m_model->rows();
}

QString TrashPlaceView::moreLine() const
{
    return m_model->hasMore() ? TrashRows::moreLine(m_model->kept()) : QString();
}

void TrashPlaceView::build()
{
    m_column = new QWidget(this);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(24, 16, 24, 12);
    column->setSpacing(int(QNSpace::s));

    column->addWidget(UI::label(lt("Computer Trash", "مهملات الحاسوب"), QNType::Role::headline, QFont::DemiBold));

    m_loader = new QNOrbLoader(16, QNOrbLoader::Mode::spin);
    m_loader->setFixedSize(16, 16);
    m_loader->setToolTip(lt("Backing up", "جارٍ النسخ الاحتياطي"));
    m_status = UI::label({}, QNType::Role::body, QFont::Normal, QN::text2(), 2);
    m_nowButton = new QNButton(lt("Back up Trash now", "انسخ سلة المهملات الآن"), QNButton::Kind::primary,
        QNButton::Size::small, QStringLiteral("arrow.clockwise"));
    m_nowButton->setToolTip(lt("Back up what's in the Trash now, and empty what's checked",
        "انسخ ما في سلة المهملات احتياطياً الآن، وأفرغ ما فُحص"));
    connect(m_nowButton, &QAbstractButton::clicked, this, [this] { m_controller.backUpNow(); });
    auto* header = new QHBoxLayout;
    header->setSpacing(int(QNSpace::s));
    header->addWidget(m_loader, 0, Qt::AlignVCenter);
    header->addWidget(m_status, 1, Qt::AlignVCenter);
    header->addWidget(m_nowButton, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_usageLine = UI::label({}, QNType::Role::footnote, QFont::Normal, QN::text3(), 2);
    column->addWidget(m_usageLine);

    // The panel tone rather than glass: the notice must stand out in the light look too.
    m_notice = new QNCard(QNRadius::small);
    auto* noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(12, 8, 12, 8);
    noticeRow->setSpacing(int(QNSpace::s));
    noticeRow->addWidget(UI::symbol(QStringLiteral("lock.shield"), 15, QN::warn()), 0, Qt::AlignVCenter);
    m_noticeWords = UI::label({}, QNType::Role::body, QFont::Normal, QN::text(), 2);
    noticeRow->addWidget(m_noticeWords, 1, Qt::AlignVCenter);
    m_noticeButton = new QNButton(lt("Open the Trash folder", "افتح مجلد سلة المهملات"), QNButton::Kind::secondary,
        QNButton::Size::small, QStringLiteral("lock.open"));
    connect(m_noticeButton, &QAbstractButton::clicked, this, &TrashPlaceView::noticePressed);
    noticeRow->addWidget(m_noticeButton, 0, Qt::AlignVCenter);
    m_notice->hide();
    column->addWidget(m_notice);

    m_search = UI::field(lt("Search the Computer Trash", "ابحث في مهملات الحاسوب"));
    m_search->setToolTip(
        lt("Search backed-up Trash by name or folder", "ابحث في سلة المهملات المنسوخة بالاسم أو المجلد"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(300);
    connect(m_search, &QLineEdit::textChanged, this, &TrashPlaceView::reload);
    column->addWidget(m_search);

    m_model = new TrashListModel(this);
    QPointer<TrashPlaceView> self(this);
    // The callbacks hold a guarded pointer. If the view is already gone when one is called, it
    // answers not busy and 90 days instead of reaching into a deleted object.
    m_delegate = new TrashRowDelegate({[self](const QUuid& id) { return self && self->m_busy.contains(id); }, m_clock,
                                          [self] { return self ? self->days() : 90; }},
        this);
    // The last branch takes whatever is neither putBack nor download as a delete. The delegate
    // must therefore emit pressed for its button parts alone, and a new part needs its own branch
    // here.
    connect(m_delegate, &TrashRowDelegate::pressed, this, [this](const QUuid& id, TrashRowDelegate::Part part) {
        act(id,
            part == TrashRowDelegate::Part::putBack        ? Action::putBack
                : part == TrashRowDelegate::Part::download ? Action::download
                                                           : Action::deleteNow);
    });
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->setAccessibleName(lt("Backups of the Trash", "نسخ سلة المهملات الاحتياطية"));
    new HoverWatch(m_list, m_delegate);

    // Turns the working rows' indicator; runs only while some row works.
    m_spin = new QTimer(this);
    m_spin->setInterval(66);
    // The angle lives in the lambda, hence mutable. Steps of 24 degrees come round after 15 ticks,
    // which at 66 ms is about one second a turn.
    connect(m_spin, &QTimer::timeout, this, [this, turn = 0]() mutable {
        turn = (turn + 24) % 360;
        m_delegate->setTurn(turn);
        m_list->viewport()->update();
    });

    // The row's actions from the keyboard and the context menu as well.
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A menu asked for from the keyboard may come with a point that lies over no row; the
        // current row stands in then.
        QModelIndex index = m_list->indexAt(at);
        if (!index.isValid())
            index = m_list->currentIndex();
        const VaultEntry* row = m_model->entryAt(index.row());
        if (!row || m_busy.contains(row->id))
            return;
        // The id is copied out because `row` points into the model, which a reload may reset while
        // the menu is open. act looks the entry up again by this id.
        const QUuid id = row->id;
        const std::optional<QString> folder = TrashRows::originalFolder(*row);
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(TrashRows::putBackTip(folder), this, [this, id] { act(id, Action::putBack); });
        menu->addAction(lt("Download a copy to Downloads", "نزّل نسخة إلى التنزيلات"), this,
            [this, id] { act(id, Action::download); });
        menu->addAction(lt("Delete this backup now…", "احذف هذه النسخة الاحتياطية الآن…"), this,
            [this, id] { act(id, Action::deleteNow); });
        // If the current row stood in, the menu opens at that row's centre instead of the point
        // given. For a scroll area such as this list, the point is in the viewport's coordinates,
        // so the viewport does the mapping.
        const QPoint place = m_list->indexAt(at) != index ? m_list->visualRect(index).center() : at;
        menu->popup(m_list->viewport()->mapToGlobal(place));
    });

    m_empty = new QNEmptyState(QStringLiteral("trash"), lt("Nothing backed up yet", "لم يُنسخ شيء بعد"),
        lt("What you put in the Trash is backed up here, locked, for 90 days, then cleared.",
            "ما تضعه في سلة المهملات يُنسخ هنا احتياطياً، مقفلاً، لمدة 90 يوماً، ثم يُمسح."),
        nullptr, this);
    m_empty->hide();
    place();
}

bool TrashPlaceView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Moved under another window: every kit view inside paints again under that window's look.
    if (event->type() == QEvent::ParentChange)
        QNKit::notifyTree(this);
    return handled;
}

void TrashPlaceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void TrashPlaceView::place()
{
    const int w = width();
    // Wrapped labels make the column's height depend on its width. heightForWidth gives -1 when a
    // layout has no such dependence, and the size hint serves then.
    const int columnHeight = m_column->layout()->heightForWidth(w) > 0 ? m_column->layout()->heightForWidth(w)
                                                                       : m_column->sizeHint().height();
    m_column->setGeometry(0, 0, w, columnHeight);
    // The list takes the room left under the column, 16 in from either side: a width of 400 gives
    // it 368. The clamps keep a very small view from yielding negative sizes.
    m_list->setGeometry(16, columnHeight, std::max(0, w - 32), std::max(0, height() - columnHeight));
    m_empty->setFixedWidth(320);
    m_empty->adjustSize();
    m_empty->move((w - 320) / 2, columnHeight + 60);
}

void TrashPlaceView::reload()
{
    using Kind = TrashBackup::Phase::Kind;
    const std::optional<bool> on = m_controller.isOn();
    m_status->setText(m_controller.line());
    const bool working = m_controller.isWorking();
    m_loader->setVisible(working);
    // A missing answer differs from false, so the button works before the question has been
    // answered; a run or an explicit off disables it.
    m_nowButton->setEnabled(!working && on != false);

    m_backups = m_source();
    if (m_backups.usage)
        m_usageLine->setText(TrashRows::usageLine(*m_backups.usage, int(m_backups.entries.size())));
    m_usageLine->setVisible(!m_usageLine->text().isEmpty());

    const bool needsAccess = m_controller.phase().kind == Kind::needsAccess;
    m_notice->setVisible(needsAccess || on == false);
    // Off comes before missing access when both hold. noticePressed tests isOn() first as well, so
    // the button does what its title says; keep the two in the same order.
    if (on == false) {
        m_noticeWords->setText(TrashBackupControl::offLine());
        m_noticeButton->setTitle(lt("Turn on", "شغّل"));
        m_noticeButton->setToolTip(
            lt("Back up this computer's Trash to your Rariv", "انسخ سلة مهملات هذا الحاسوب احتياطياً إلى خزنتك"));
    } else {
        m_noticeWords->setText(lt("Rariv can't open the Trash folder, so nothing has been read. It should be yours "
                                  "and open to you.",
            "لا تستطيع الخزنة فتح مجلد سلة المهملات، لذلك لم يُقرأ أي شيء. يجب أن يكون ملكك ومفتوحاً لك."));
        m_noticeButton->setTitle(lt("Open the Trash folder", "افتح مجلد سلة المهملات"));
        m_noticeButton->setToolTip(
            lt("Show the Trash folder in the file manager", "اعرض مجلد سلة المهملات في مدير الملفات"));
    }

    const QString search = m_search->text();
    const QList<VaultEntry> kept = TrashRows::kept(m_backups.entries, search);
    m_empty->setVisible(kept.isEmpty());
    const QString signature = TrashRows::signature(search, kept);
    // Resetting the model makes the view drop its current row and selection, so a reload that
    // finds the same search and backups just repaints. A caller that needs the rows rebuilt
    // regardless clears m_listed first.
    if (signature != m_listed) {
        m_listed = signature;
        m_model->setKept(kept);
    } else {
        m_list->viewport()->update();
    }
    // Comes last because the texts and the notice's visibility set above can change the column's
    // height, on which the list's position depends.
    place();
}

void TrashPlaceView::noticePressed()
{
    if (m_controller.isOn() == false) {
        m_controller.set(true);
        return;
    }
    FileManager::showFolder(FolderAccessSheet::folderToShow(m_controller.trashFolder()));
}

std::optional<VaultEntry> TrashPlaceView::entry(const QUuid& id) const
{
    // Searches what the source gives now, not the listed rows, so a backup that has gone since it
    // was drawn is not found and act drops the request. The match is returned as a copy because
    // the list searched here is a temporary.
    for (const VaultEntry& e : m_source().entries)
        if (e.id == id)
            return e;
    return std::nullopt;
}

void TrashPlaceView::act(const QUuid& id, Action action)
{
    const std::optional<VaultEntry> found = entry(id);
    if (!found || m_busy.contains(id))
        return;
    if (action != Action::deleteNow) {
        work(*found, action);
        return;
    }
    QWidget* window = this->window();
    if (!window || window == this)
        return;
    const QString title = found->record.title;
    QNAlertDialog* alert = QNAlert::make(lt("Delete this backup now?", "حذف هذه النسخة الاحتياطية الآن؟"),
        VaultL::t(title + QStringLiteral(" goes from your Rariv straight away and can't be put back."),
            QStringLiteral("يُحذف ") + title + QStringLiteral(" من خزنتك فوراً ولا يمكن إعادته.")),
        lt("Delete Now", "احذف الآن"), QNWords::cancel(), true, QNTone::danger);
    QPointer<TrashPlaceView> self(this);
    // The lambda captures nothing and takes all it needs as parameters: those are copied into the
    // coroutine's frame, while captures would belong to a lambda object that is gone once the
    // coroutine first suspends.
    [](QPointer<TrashPlaceView> self, QNAlertDialog* alert, QPointer<QWidget> window,
        VaultEntry entry) -> QCoro::Task<void> {
        // The view may be deleted while the question is open, so self is tested before work is
        // called. Any answer but the first button leaves the backup as it is.
        const int answer = co_await QNAlert::answerOf(alert, window.data());
        if (self && answer == QNAlertDialog::firstButton)
            self->work(entry, Action::deleteNow);
    }(self, alert, window, *found);
}

// Runs one action through: marks the row busy, awaits the controller, then tells the result or the
// failure in a toast and takes the mark off. The entry comes by value, so the coroutine's own copy
// stays good while the list changes during the wait.
QCoro::Task<void> TrashPlaceView::work(VaultEntry entry, Action action)
{
    QPointer<TrashPlaceView> self(this);
    TrashBackupControl& controller = m_controller;
    m_busy.insert(entry.id);
    m_spin->start();
    // The signature is built from the search and the backups and is not given m_busy. Clearing it
    // makes reload rebuild the rows, so the busy state shows at once.
    m_listed.clear();
    reload();
    QString done;
    std::optional<QString> failure;
    try {
        switch (action) {
        case Action::putBack: {
            const QString placed = co_await controller.putBack(entry);
            const QString folder = TrashRows::folderText(QFileInfo(placed).absolutePath(), QDir::homePath());
            done = lt("Put back in ", "أُعيد إلى ") + TrashRows::isolatedPath(folder) + QStringLiteral(".");
            break;
        }
        case Action::download: {
            const QString placed = co_await controller.download(entry);
            done = QFileInfo(placed).fileName() + lt(" is in Downloads.", " في التنزيلات.");
            break;
        }
        case Action::deleteNow:
            co_await controller.deleteNow(entry);
            done = lt("Deleted from your Rariv.", "حُذف من خزنتك.");
            break;
        }
    } catch (const std::exception& error) {
        // An exception from the awaited call arrives here. It is kept as text so that success and
        // failure share the check and the clean-up below.
        failure = UI::failure(error);
    }
    // Members are used from here on. If the view was deleted during the wait, the coroutine ends
    // without a toast, though the awaited action has already run its course.
    if (!self)
        co_return;
    if (failure)
        Toast::warn(*failure, window());
    else
        Toast::show(done, QStringLiteral("checkmark.circle.fill"), window());
    m_busy.remove(entry.id);
    // Other rows may still be at work: with two busy, the first to end leaves the timer turning
    // and the second stops it.
    if (m_busy.isEmpty())
        m_spin->stop();
    m_listed.clear();
    reload();
}
