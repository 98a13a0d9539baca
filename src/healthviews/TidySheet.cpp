/*
 * Shows a tidy-up plan as ticked rows, applies the rows left ticked and then offers to take the
 * changes back. The constructor makes one box per merge and rename in plan order, and tidy()
 * relies on that order to get from a box to its plan item. ticked() keeps the main button in step
 * with the boxes and with m_working, which marks a run under way. The saves and trashings run
 * inside HealthSheets::change() and are noted in a Done, which the Undo works from.
 */
#include "healthviews/TidySheet.h"

#include "app/main/MainViewHost.h"
#include "app/session/VaultSession.h"
#include "app/views/InitialTile.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"
#include "core/sites/VaultSites.h"
#include "core/account/VaultSpace.h"
#include "design/surfaces/ScrollArea.h"

#include <QCheckBox>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <algorithm>

namespace {

using VaultL::t;

QWidget* heading(const QString& text)
{
    return UI::label(text, QNType::Role::caption, QFont::DemiBold, QN::text3());
}

// The names of a merge's copies: each copy's host, or its title without one; once each, sorted.
QString copyNames(const VaultTidy::Merge& merge)
{
    QList<VaultEntry> copies {merge.keep};
    copies.append(merge.others);
    QSet<QString> seen;
    QStringList names;
    for (const VaultEntry& copy : copies) {
        QString name = HealthSheets::host(copy.record);
        if (name.isEmpty())
            name = copy.record.title;
        if (!seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    // Sorting makes the text independent of which copy is kept. QString compares by character code
    // here, so "Zoo" comes before "apple".
    std::sort(names.begin(), names.end());
    return names.join(QStringLiteral(", "));
}

// What the work did, in the order it was done, for the Undo.
struct Done {
    // The entries as they were when trashed, each added only after its trash() call has finished.
    QList<VaultEntry> trashed;
    QList<std::pair<VaultEntry, VaultEntry>> saved; // before, after
};

} // namespace

// The base class is set up before the members, so plan.isEmpty() in the subtitle reads the plan
// before it is moved into m_plan. The body must use m_plan, as the parameter is moved from by
// then.
TidySheet::TidySheet(VaultSession& session, VaultTidy::Plan plan, MainViewHost* owner)
    : Sheet(640, t(QStringLiteral("Tidy up your Rariv"), QStringLiteral("رتّب خزنتك")),
        plan.isEmpty()
            ? t(QStringLiteral("Everything is already tidy: no accounts saved twice, and every name written one way."),
                QStringLiteral("كل شيء مرتّب: لا حسابات محفوظة مرتين، وكل اسم مكتوب بطريقة واحدة."))
            : t(QStringLiteral("Check what changes. Copies of the same account become one and keep every password in "
                               "their history. Nothing is lost, and it all has Undo."),
                QStringLiteral("راجع ما سيتغيّر. نسخ الحساب نفسه تصبح واحدة وتحتفظ بكل كلمة مرور في سجلها. لا يضيع "
                               "شيء، ويمكن التراجع عن كل ذلك.")))
    , m_session(session)
    , m_plan(std::move(plan))
    , m_owner(owner)
{
    if (!m_plan.isEmpty()) {
        QList<QWidget*> views;
        if (!m_plan.merges.isEmpty()) {
            const QString n = QString::number(m_plan.merges.size());
            views.append(heading(t(QStringLiteral("THE SAME ACCOUNT SAVED MORE THAN ONCE · ") + n,
                QStringLiteral("الحساب نفسه محفوظ أكثر من مرة، ") + n)));
            for (const VaultTidy::Merge& merge : m_plan.merges) {
                auto [view, tick] = row(merge.line, copyNames(merge), merge.record);
                // Boxes are added in the order of m_plan.merges, one for each, so a box's index is
                // also its merge's index. Skipping or sorting rows here would make tidy() apply
                // the wrong merge. The renames below follow the same rule.
                m_mergeTicks.append(tick);
                views.append(view);
            }
        }
        if (!m_plan.renames.isEmpty()) {
            const QString n = QString::number(m_plan.renames.size());
            views.append(heading(t(QStringLiteral("NAMES AND WEBSITES WRITTEN ONE WAY · ") + n,
                QStringLiteral("أسماء ومواقع تُكتب بطريقة واحدة، ") + n)));
            for (const VaultTidy::Rename& rename : m_plan.renames) {
                auto [view, tick] = row(rename.record.title, rename.line, rename.record);
                m_renameTicks.append(tick);
                views.append(view);
            }
        }
        QWidget* stack = UI::stack(views, 6);
        m_list = ScrollArea::around(stack, listHeight(int(m_plan.merges.size() + m_plan.renames.size())));
        add(m_list, std::nullopt, true);
    }

    m_closeButton = UI::button(
        m_plan.isEmpty() ? t(QStringLiteral("Done"), QStringLiteral("تم")) : t(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
        false, QNButton::Size::regular, [this] { dismiss(); });
    m_closeButton->setToolTip(t(QStringLiteral("Close without changing anything"), QStringLiteral("أغلق دون تغيير أي شيء")));
    markCancel(m_closeButton);
    m_mainButton = UI::button(t(QStringLiteral("Tidy up"), QStringLiteral("رتّب")), true, QNButton::Size::regular,
        [this] { tidy(); });
    m_mainButton->setDefault(true);
    m_mainButton->setToolTip(t(QStringLiteral("Make the ticked changes. There's Undo afterwards."),
        QStringLiteral("نفّذ التغييرات المحددة. يمكنك التراجع بعدها.")));
    m_mainButton->setVisible(!m_plan.isEmpty());
    addButtons({m_closeButton, m_mainButton});
    // Must come after m_mainButton is made, because it sets that button's title and state. With
    // two merges and three renames, all ticked at first, the button reads "Tidy up 5".
    ticked();
}

TidySheet* TidySheet::openOver(QWidget* over, MainViewHost* owner)
{
    return openOver(over, VaultSession::shared(), owner ? owner : HealthSheets::mainView());
}

// Takes a null owner as it is, without looking for the main view: the changes are then made with
// no Undo offered.
TidySheet* TidySheet::openOver(QWidget* over, VaultSession& session, MainViewHost* owner)
{
    auto* sheet = new TidySheet(session, VaultTidy::plan(session.snapshot().entries), owner);
    sheet->present(over);
    return sheet;
}

int TidySheet::listHeight(int rows)
{
    // Three rows give 46 * 3 + 40 = 178. Seven would give 362, so from there on the height stays
    // at 360 and the list scrolls.
    return std::min(46 * rows + 40, 360);
}

std::pair<QWidget*, QCheckBox*> TidySheet::row(const QString& title, const QString& detail, const VaultRecord& record)
{
    auto* tick = new QCheckBox;
    // Ticked before toggled is connected, so building the rows doesn't call ticked() while
    // m_mainButton is still null.
    tick->setChecked(true);
    const QString tip = t(QStringLiteral("Include: "), QStringLiteral("ضمّن: ")) + title;
    tick->setToolTip(tip);
    tick->setAccessibleName(tip);
    connect(tick, &QCheckBox::toggled, this, [this] { ticked(); });
    InitialTile* tile = InitialTile::forRecord(record, 24);
    tile->setFixedSize(24, 24);
    QWidget* words = UI::stack({UI::label(title, QNType::Role::body, QFont::Medium),
                                   UI::label(detail, QNType::Role::caption, QFont::Normal, QN::text2(), 2)},
        1);
    QWidget* view = UI::stack({tick, tile, words}, 10, false);
    return {view, tick};
}

void TidySheet::ticked()
{
    int count = 0;
    for (const QList<QCheckBox*>* ticks : {&m_mergeTicks, &m_renameTicks})
        count += int(std::count_if(ticks->begin(), ticks->end(), [](QCheckBox* box) { return box->isChecked(); }));
    // A run under way keeps the button off, so a second run never starts beside it.
    m_mainButton->setEnabled(count > 0 && !m_working);
    // The boxes can still be toggled during a run. Returning here keeps the "Tidying…" title, and
    // the run isn't affected because tidy() has already copied its choices.
    if (m_working)
        return;
    m_mainButton->setTitle(count > 0
            ? t(QStringLiteral("Tidy up %1").arg(count), QStringLiteral("رتّب %1").arg(count))
            : t(QStringLiteral("Tidy up"), QStringLiteral("رتّب")));
}

// For 2 merges, 3 trashed copies and 1 rename the English text is "Tidied: 2 accounts merged (3
// extra copies in the Trash), 1 name tidied." The trashed count shows only beside merges. At least
// one of merges and renames must be above zero, which tidy() ensures by returning early when
// nothing is ticked.
QString TidySheet::undoText(int merges, int trashed, int renames)
{
    QStringList parts;
    if (merges > 0)
        parts.append(t(QStringLiteral("%1 %2 merged (%3 extra %4 in the Trash)")
                           .arg(merges)
                           .arg(merges == 1 ? QStringLiteral("account") : QStringLiteral("accounts"))
                           .arg(trashed)
                           .arg(trashed == 1 ? QStringLiteral("copy") : QStringLiteral("copies")),
            QStringLiteral("دُمج ")
                + VaultL::count(merges, {}, {},
                    {QStringLiteral("حساب واحد"), QStringLiteral("حسابان"), QStringLiteral("حسابات"),
                        QStringLiteral("حساباً")})
                + QStringLiteral(" (")
                + VaultL::count(trashed, {}, {},
                    {QStringLiteral("نسخة إضافية واحدة"), QStringLiteral("نسختان إضافيتان"),
                        QStringLiteral("نسخ إضافية"), QStringLiteral("نسخة إضافية")})
                + QStringLiteral(" في سلة المهملات)")));
    if (renames > 0)
        parts.append(t(QStringLiteral("%1 %2 tidied").arg(renames).arg(renames == 1 ? QStringLiteral("name") : QStringLiteral("names")),
            QStringLiteral("رُتّب ")
                + VaultL::count(renames, {}, {},
                    {QStringLiteral("اسم واحد"), QStringLiteral("اسمان"), QStringLiteral("أسماء"), QStringLiteral("اسماً")})));
    return t(QStringLiteral("Tidied: "), QStringLiteral("تم الترتيب: ")) + parts.join(t(QStringLiteral(", "), QStringLiteral("، ")))
        + QStringLiteral(".");
}

QCoro::Task<void> TidySheet::tidy()
{
    if (m_working)
        co_return;
    // The ticked items are copied out before the first co_await, so neither later toggles nor the
    // closing of the sheet can change what the run works on.
    QList<VaultTidy::Merge> merges;
    for (QCheckBox* box : m_mergeTicks)
        if (box->isChecked())
            merges.append(m_plan.merges.at(m_mergeTicks.indexOf(box)));
    QList<VaultTidy::Rename> renames;
    for (QCheckBox* box : m_renameTicks)
        if (box->isChecked())
            renames.append(m_plan.renames.at(m_renameTicks.indexOf(box)));
    if (merges.isEmpty() && renames.isEmpty())
        co_return;
    // Set before the coroutine first suspends, so a second press finds it true and returns at the
    // top.
    m_working = true;
    m_mainButton->setEnabled(false);
    m_mainButton->setTitle(t(QStringLiteral("Tidying…"), QStringLiteral("جارٍ الترتيب…")));
    Sheet::message()->clear();

    // The sheet may be gone when the co_await below ends. The session pointer and the owner are
    // therefore copied into locals, and the code after it must not touch members.
    VaultSession* session = &m_session;
    const HealthSheets::Owner owner = m_owner;
    Done done;
    const bool tidied = co_await HealthSheets::change(
        this, *session,
        [&]() -> QCoro::Task<void> {
            for (const VaultTidy::Merge& merge : merges) {
                const VaultSpace space = co_await session->space(merge.keep.space);
                // When the kept copy already holds the merged record, there is nothing to save and
                // nothing for the Undo to put back; only the other copies go to the Trash.
                if (!(merge.record == merge.keep.record)) {
                    const VaultEntry saved = co_await space.save(merge.record, merge.keep);
                    // Keeps the entry save() returned, because the Undo has to save the old record
                    // over that version and not over the one from the plan.
                    done.saved.append({merge.keep, saved});
                }
                // The copies are trashed only after the merged record is saved. If the save
                // throws, they are still in place.
                for (const VaultEntry& other : merge.others) {
                    co_await space.trash(other);
                    done.trashed.append(other);
                }
            }
            for (const VaultTidy::Rename& rename : renames) {
                const VaultSpace space = co_await session->space(rename.entry.space);
                const VaultEntry saved = co_await space.save(rename.record, rename.entry);
                done.saved.append({rename.entry, saved});
            }
        },
        [this] { m_working = false; }, [this] { ticked(); });
    if (!tidied)
        co_return;
    // The main view may have closed during the run. The changes then stand without an Undo offer.
    MainViewHost* host = owner.get();
    if (!host)
        co_return;
    // done is captured by value because this coroutine has ended by the time the person presses
    // Undo. The session is held as a bare pointer, so it must outlive the offer.
    host->offerUndo(undoText(int(merges.size()), int(done.trashed.size()), int(renames.size())),
        [session, done]() -> QCoro::Task<void> {
            // The copies come back before the records they were merged into are put back.
            for (const VaultEntry& copy : done.trashed) {
                const VaultSpace space = co_await session->space(copy.space);
                co_await space.untrash(copy);
            }
            for (const auto& [before, after] : done.saved) {
                const VaultSpace space = co_await session->space(before.space);
                co_await space.save(before.record, after);
            }
        });
}
