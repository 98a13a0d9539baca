/*
 * Takes the rows of an export through two steps in one sheet: matching columns to targets, then
 * deciding item by item what is saved. showColumns() and showReview() each rebuild the content;
 * next() and back() move between them, and m_step says which one is up. The rows stay in m_rows
 * for the sheet's whole life, and m_items holds only places in them, so records are made again
 * through m_mapping when a card or the save needs them. bringIn() saves the result and hands the
 * count to the owner's closure.
 */
#include "import/sheets/ImportReviewSheet.h"

#include "app/session/VaultSession.h"
#include "app/views/InitialTile.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/import/VaultImport.h"
#include "core/import/VaultImportReview.h"
#include "text/VaultL.h"
#include "core/sites/VaultSites.h"
#include "text/VaultTime.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "design/display/QNNotice.h"
#include "design/surfaces/QNSurface.h"
#include "import/sheets/ImportViews.h"

#include <algorithm>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

using Target = VaultImportColumns::Target;
using Choice = VaultImportItem::Choice;
using Case = VaultImportItem::Status::Case;

using VaultL::lt;

QString bringTitle()
{
    return lt("Bring them in", "أضفها");
}

// Keeping one's own password leaves a changed entry as it is, so it counts as skipped like a plain
// skip. With another status, keepMine isn't counted here.
bool bringsNothing(const VaultImportReview::Placed& item)
{
    return item.choice == Choice::skip || (item.choice == Choice::keepMine && item.status.is == Case::changed);
}

} // namespace

ImportReviewSheet* ImportReviewSheet::present(const QString& text, const QString& fileName, QWidget* over, Done done)
{
    return present(text, fileName, over, std::move(done), VaultSession::shared());
}

// Parses the text, then hands over to the overload below. The parser fills unreadFrom when it had
// to stop early; only the fact that it did is passed on, for the warning under the columns.
ImportReviewSheet* ImportReviewSheet::present(
    const QString& text, const QString& fileName, QWidget* over, Done done, VaultSession& session)
{
    std::optional<qsizetype> unreadFrom;
    QList<QStringList> rows = VaultImport::rows(text, &unreadFrom);
    return present(std::move(rows), bool(unreadFrom), fileName, over, std::move(done), session);
}

ImportReviewSheet* ImportReviewSheet::present(
    QList<QStringList> rows, bool cutShort, const QString& fileName, QWidget* over, Done done, VaultSession& session)
{
    // The first row is the header, so two rows are the least that hold any data. The caller gets
    // null and `done` is never called.
    if (rows.size() < 2)
        return nullptr;
    auto* sheet = new ImportReviewSheet(std::move(rows), fileName, cutShort, std::move(done), session);
    // Qualified, because the static present() functions of this class hide the base's.
    sheet->Sheet::present(over);
    return sheet;
}

ImportReviewSheet::ImportReviewSheet(
    QList<QStringList> rows, QString fileName, bool cutShort, Done done, VaultSession& session)
    // Both steps set their heading and subheading; the subheading's label is made only for a text.
    : Sheet(720, lt("Check the columns", "راجع الأعمدة"), QStringLiteral(" "))
    , m_session(session)
    , m_rows(std::move(rows))
    , m_fileName(std::move(fileName))
    , m_cutShort(cutShort)
    , m_done(std::move(done))
{
    // One target per column, in the order of the header; the person's changes are written into the
    // same list.
    m_mapping = VaultImportColumns::guess(m_rows.first());
    m_content = new QWidget;
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(QNSpace::m));
    add(m_content, std::nullopt, true);

    m_countLine = UI::label({}, QNType::Role::footnote, QFont::Normal, QN::text2(), 2);
    m_backButton = new QNButton(lt("Back", "رجوع"));
    connect(m_backButton, &QAbstractButton::clicked, this, &ImportReviewSheet::back);
    m_mainButton = UI::button(lt("Next", "التالي"), true);
    connect(m_mainButton, &QAbstractButton::clicked, this, [this] {
        // The pointer is a parameter and not a capture: a coroutine keeps its parameters in its
        // own frame, while captures belong to the lambda object, which is gone once the click
        // handler returns. The QPointer tells whether the sheet is still there.
        const auto start = [](QPointer<ImportReviewSheet> self) -> QCoro::Task<void> {
            if (self)
                co_await self->next();
        };
        start(this);
    });
    auto* gap = new QWidget;
    gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addButtons({m_countLine, gap, cancelButton(lt("Cancel", "إلغاء")), m_backButton, m_mainButton});
    showColumns();
}

void ImportReviewSheet::clearContent()
{
    ImportViews::clear(m_content->layout());
}

void ImportReviewSheet::addContent(QWidget* view)
{
    m_content->layout()->addWidget(view);
}

// Draws step 2 from m_rows and m_mapping alone, so it serves the first showing, a changed column
// and the way back from the review. Only columns that have a heading get a row.
void ImportReviewSheet::showColumns()
{
    m_step = 2;
    const int dataRows = int(m_rows.size() - 1);
    setHeading(lt("Check the columns", "راجع الأعمدة"),
        m_fileName + VaultL::dot()
            + VaultL::count(dataRows, QStringLiteral("row"), QStringLiteral("rows"),
                {QStringLiteral("صف واحد"), QStringLiteral("صفان"), QStringLiteral("صفوف"), QStringLiteral("صفاً")})
            + VaultL::t(QStringLiteral(". Rariv matched the columns by their headings. Change any that's wrong."),
                QStringLiteral(". طابق Rariv الأعمدة بعناوينها. غيّر أي عمود خاطئ.")));
    clearContent();
    const QStringList& header = m_rows.first();
    for (int column = 0; column < header.size(); ++column) {
        auto* popup = new QComboBox;
        for (const auto& c : RawCases<Target>::cases)
            popup->addItem(VaultImportColumns::name(c.value), rawValue(c.value));
        popup->setCurrentIndex(popup->findData(rawValue(m_mapping.value(column, Target::skip))));
        // What the file holds is shown cut short; every value still comes in whole.
        const QString name = ImportViews::shown(header[column]);
        popup->setToolTip(VaultL::t(QStringLiteral("What the column “%1” holds").arg(name),
            QStringLiteral("محتوى العمود “%1”").arg(name)));
        popup->setFixedWidth(200);
        popup->setObjectName(QStringLiteral("column%1").arg(column));
        // activated comes only from the person's own choice, so setting the index above doesn't
        // call back. columnChanged() ends by rebuilding every row, this popup's included, so the
        // popup must not be used after that call.
        connect(popup, &QComboBox::activated, this, [this, column, popup](int index) {
            if (const std::optional<Target> target = fromRaw<Target>(popup->itemData(index).toString()))
                columnChanged(column, *target);
        });

        WrapLabel* heading = UI::label(
            QStringLiteral("“") + name + QStringLiteral("”"), QNType::Role::body, QFont::DemiBold);
        // A sample from a column mapped to password or otp becomes eight bullets, whatever its
        // length. As a change of target redraws the step, the samples follow the new mapping at
        // once.
        const bool hidden = m_mapping.value(column) == Target::password || m_mapping.value(column) == Target::otp;
        QStringList samples;
        // Looks at rows 1 to 3 only. An empty cell is left out and not replaced by one from
        // further down; a row shorter than the header gives an empty cell here.
        for (int r = 1; r < m_rows.size() && r <= 3; ++r) {
            const QString cell = m_rows[r].value(column);
            if (!cell.isEmpty())
                samples << (hidden ? QString(8, QChar(0x2022)) : ImportViews::shown(cell));
        }
        WrapLabel* sample = UI::label(samples.isEmpty() ? lt("(empty)", "(فارغ)") : samples.join(QStringLiteral("  ·  ")),
            QNType::Role::footnote, QFont::Normal, QN::text3(), 2);
        auto* spacer = new QWidget;
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        addContent(ImportViews::glassRow(
            {UI::stack({heading, sample}, 2), spacer, popup}, QNRadius::small, QNSpace::m, QNSpace::m));
    }
    addContent(UI::label(lt("Rows with a card number or a one-time code setup are kept as they are; passwords are never "
                            "shown here.",
                             "الصفوف التي فيها رقم بطاقة أو إعداد رمز لمرة واحدة تُحفظ كما هي؛ ولا تظهر كلمات المرور هنا أبداً."),
        QNType::Role::footnote, QFont::Normal, QN::text3(), 2));
    if (m_cutShort)
        addContent(UI::label(lt("The end of the file couldn't be read (a quote is never closed), so its last row is left "
                                "out. Export again if it matters.",
                                 "تعذّرت قراءة نهاية الملف (علامة اقتباس لم تُغلق)، فتُرك صفه الأخير. صدّره مجدداً إن كان مهماً."),
            QNType::Role::footnote, QFont::Normal, QN::warnText(), 3));

    m_backButton->hide();
    // Either column is enough to go on: a file of notes alone has no passwords to point at.
    // Without both, the button stays off and the count line says what to choose.
    const bool ready = m_mapping.contains(Target::password) || m_mapping.contains(Target::notes);
    m_mainButton->setEnabled(ready);
    m_mainButton->setTitle(VaultL::t(QStringLiteral("Next: review ") + QString::number(dataRows),
        QStringLiteral("التالي: راجع ") + VaultL::n(dataRows)));
    m_countLine->setText(
        ready ? QString() : lt("Choose which column holds the passwords.", "اختر العمود الذي فيه كلمات المرور."));
    fit();
}

// Keeps each target, skip apart, on at most one column: the column that had it falls back to skip
// before the new one takes it. With {password, notes, skip}, giving password to column 1 makes
// {skip, password, skip}. The clearing has to come first, or it would wipe the new choice as well.
void ImportReviewSheet::columnChanged(int column, Target target)
{
    if (column < 0 || column >= m_mapping.size())
        return;
    if (target != Target::skip) {
        for (Target& other : m_mapping)
            if (other == target)
                other = Target::skip;
    }
    m_mapping[column] = target;
    showColumns();
}

QCoro::Task<void> ImportReviewSheet::next()
{
    if (m_step == 2) {
        // Emptied so that showReview() groups the rows again under the present mapping. Choices
        // made in an earlier review are dropped with the items.
        m_items.clear();
        showReview();
        co_return;
    }
    co_await bringIn();
}

// Refused during a save, since the columns step would let the mapping change while the records are
// on their way.
void ImportReviewSheet::back()
{
    if (m_saving)
        return;
    showColumns();
}

void ImportReviewSheet::showReview()
{
    m_step = 3;
    setHeading(lt("Decide what comes in", "قرّر ما يُضاف"),
        lt("Nothing is saved until you press Bring them in, and nothing in your Rariv is removed. A changed password keeps "
           "the old one in history.",
            "لا يُحفظ شيء حتى تضغط أضفها، ولا يُحذف شيء من Rariv. كلمة المرور المتغيّرة تحتفظ بالقديمة في السجل."));
    if (m_items.isEmpty()) {
        // The rows become records a part at a time, each part grouped and let go at once; the
        // items keep the rows their records come from, so a large file is never held as records.
        constexpr qsizetype part = 32768;
        VaultImportReview::Grouping grouping;
        grouping.reserve(m_rows.size() - 1);
        // Starts at 1 to pass over the header. With 70000 data rows the parts begin at 1, 32769
        // and 65537 and hold 32768, 32768 and 4464 rows.
        for (qsizetype start = 1; start < m_rows.size(); start += part) {
            const qsizetype end = std::min(start + part, m_rows.size());
            QList<VaultRecord> records;
            QList<qsizetype> places;
            records.reserve(end - start);
            places.reserve(end - start);
            for (qsizetype r = start; r < end; ++r) {
                // Both lists grow together, so places[i] is always the row of records[i], even
                // after rows that make no record.
                if (std::optional<VaultRecord> made = VaultImportColumns::record(m_rows[r], m_mapping)) {
                    records.append(std::move(*made));
                    places.append(r);
                }
            }
            grouping.add(std::move(records), places);
        }
        // The groups are settled against the vault's entries as they are now. Earlier parts are
        // already gone, so the closure lets the grouping have a record made again from its row.
        VaultImportReview::PlacedItems grouped
            = grouping.finish(m_session.snapshot().entries, [this](qsizetype r) { return recordAt(r); });
        m_items = std::move(grouped.items);
        m_repeats = grouped.repeats;
        // Opens on “Needs you” when at least one item does, otherwise on “All”. Set only with a
        // new grouping, so redrawing keeps the person's filter.
        m_filter = std::any_of(m_items.cbegin(), m_items.cend(),
                       [](const VaultImportReview::Placed& i) { return i.needsYou(); })
            ? 1
            : 0;
    }
    paintReview();
}

// The mapping must be the one the rows were grouped under, or a row might make no record and the
// dereference would have nothing to give. That holds because next() empties m_items before each
// new grouping.
VaultRecord ImportReviewSheet::recordAt(qsizetype row) const
{
    // Only rows that made a record are ever kept as places.
    return *VaultImportColumns::record(m_rows[row], m_mapping);
}

// Builds a full item on demand from the places of one grouped item, with the choice it has at this
// moment. The cost is one record per place, so it is meant for the cards drawn and the final save,
// not for counting.
VaultImportItem ImportReviewSheet::item(int index) const
{
    const VaultImportReview::Placed& placed = m_items[index];
    QList<VaultRecord> records;
    records.reserve(placed.places.size());
    for (const qsizetype row : placed.places)
        records.append(recordAt(row));
    return VaultImportItem(std::move(records), placed.status, placed.choice);
}

// Gives places in m_items, not positions in the visible list, because row() and choose() need the
// former. The numbers 0 to 3 follow the order of the segments in paintReview(): all, needs you,
// new, same.
QList<int> ImportReviewSheet::shown() const
{
    QList<int> out;
    for (int i = 0; i < m_items.size(); ++i) {
        const VaultImportReview::Placed& item = m_items[i];
        if (m_filter == 0 || (m_filter == 1 && item.needsYou()) || (m_filter == 2 && item.status.is == Case::new_)
            || (m_filter == 3 && item.status.is == Case::same))
            out << i;
    }
    return out;
}

void ImportReviewSheet::setFilter(int filter)
{
    m_filter = std::clamp(filter, 0, 3);
    paintReview();
}

void ImportReviewSheet::paintReview()
{
    clearContent();
    int needs = 0, fresh = 0, same = 0;
    // Counted over all the items whatever the filter, so the figures on the segments stay put when
    // another one is picked.
    for (const VaultImportReview::Placed& item : std::as_const(m_items)) {
        needs += item.needsYou() ? 1 : 0;
        fresh += item.status.is == Case::new_ ? 1 : 0;
        same += item.status.is == Case::same ? 1 : 0;
    }
    const auto segment = [](const char* en, const char* ar, int count) {
        return VaultL::t(QString::fromUtf8(en) + QString::number(count), QString::fromUtf8(ar) + VaultL::n(count));
    };
    auto* filters = new QNSegmented({segment("All ", "الكل ", int(m_items.size())), segment("Needs you ", "تحتاجك ", needs),
                                        segment("New ", "جديد ", fresh),
                                        segment("Already in Rariv ", "موجود في Rariv ", same)},
        {}, m_filter);
    filters->setObjectName(QStringLiteral("filter"));
    filters->onChange = [this](int index) { setFilter(index); };
    addContent(filters);
    m_content->layout()->setAlignment(filters, Qt::AlignLeading);

    const QList<int> items = shown();
    // The limit is on cards only: updateCount() and bringIn() go through the whole of m_items, so
    // an item without a card still comes in with the choice it holds.
    for (int k = 0; k < items.size() && k < mostCards; ++k)
        addContent(row(items[k]));
    if (items.size() > mostCards) {
        const int more = int(items.size()) - mostCards;
        WrapLabel* line = UI::label(VaultL::t(QStringLiteral("and %1 more, brought in as chosen").arg(more),
                                        QStringLiteral("و%1 أخرى، تُضاف كما اخترت").arg(VaultL::n(more))),
            QNType::Role::footnote, QFont::Normal, QN::text3());
        // closingLine() finds the line by this name, as cardCount() finds the cards by “item”.
        line->setObjectName(QStringLiteral("closing"));
        addContent(line);
    } else if (items.isEmpty()) {
        WrapLabel* line = UI::label(lt("Nothing here.", "لا شيء هنا."), QNType::Role::body, QFont::Normal, QN::text3());
        line->setObjectName(QStringLiteral("closing"));
        addContent(line);
    }
    updateCount();
    m_backButton->show();
    m_mainButton->setTitle(bringTitle());
    fit();
}

// Builds the card of m_items[index]. The status picks the badge and the detail, the detail goes
// after the user name, and the control on the right writes back through choose() with the same
// index.
QWidget* ImportReviewSheet::row(int index)
{
    const VaultImportItem item = this->item(index);
    const VaultRecord& record = item.record();
    InitialTile* tile = InitialTile::forRecord(record, 32);
    // What the file holds is shown cut short; every value still comes in whole.
    const QString name = ImportViews::shown(record.title);
    WrapLabel* title = UI::label(name, QNType::Role::body, QFont::DemiBold, QN::text(), 2);

    QString badgeText;
    QNTone tone = QNTone::neutral;
    QString detail;
    switch (item.status.is) {
    case Case::changed:
        badgeText = lt("Different password", "كلمة مرور مختلفة");
        tone = QNTone::warn;
        if (item.status.stored) {
            const QString when = UI::when(VaultTime::toDateTime(item.status.stored->updated));
            detail = VaultL::t(QStringLiteral("yours changed ") + when, QStringLiteral("تغيّرت لديك ") + when);
        }
        break;
    case Case::copies: {
        badgeText = VaultL::count(item.status.count, QStringLiteral("copy"), QStringLiteral("copies"),
            {QStringLiteral("نسخة واحدة"), QStringLiteral("نسختان"), QStringLiteral("نسخ"), QStringLiteral("نسخة")});
        tone = QNTone::info;
        QStringList hosts;
        // A copy whose website gives no host is left out of this list, so it can be shorter than
        // the number on the badge.
        for (const VaultRecord& r : item.records)
            if (const std::optional<QString> host = VaultSites::host(r.value(QStringLiteral("Website")).value_or(QString())))
                hosts << *host;
        const QString joined = hosts.join(QStringLiteral(", "));
        detail = VaultL::t(QStringLiteral("same password on ") + joined, QStringLiteral("كلمة المرور نفسها على ") + joined);
        break;
    }
    case Case::new_:
        badgeText = lt("New", "جديد");
        tone = QNTone::ok;
        break;
    case Case::same:
        badgeText = lt("Already in Rariv", "موجود في Rariv");
        break;
    }
    QStringList parts;
    const QString user = record.value(QStringLiteral("Username")).value_or(QString());
    if (!user.isEmpty())
        parts << ImportViews::shown(user);
    if (!detail.isEmpty())
        parts << ImportViews::shown(detail);
    WrapLabel* detailLabel = UI::label(VaultL::joined(parts), QNType::Role::footnote, QFont::Normal, QN::text3(), 2);

    QStringList words;
    // Skip stands last on every row, so it never trades places with Bring in from one row to the
    // next; the choice made at first is kept whatever its place.
    QList<Choice> choices = item.choices();
    // Stable, so the other choices keep their order: {skip, keepMine} becomes {keepMine, skip}.
    // The selected place is looked up after the move, and a choice that isn't in the list selects
    // the first segment.
    std::stable_partition(choices.begin(), choices.end(), [](Choice c) { return c != Choice::skip; });
    for (const Choice c : choices)
        words << VaultImportItem::words(c);
    const int selected = std::max(0, int(choices.indexOf(item.choice)));
    auto* choice = new QNSegmented(words, {}, selected);
    choice->setToolTip(
        VaultL::t(QStringLiteral("What happens to ") + name, QStringLiteral("ماذا يحدث لـ ") + name));
    // Captures the reordered list, so that `at` means the same choice as the segment pressed.
    choice->onChange = [this, index, choices](int at) {
        if (at >= 0 && at < choices.size())
            choose(index, choices[at]);
    };
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* badge = new QNBadge(badgeText, tone);
    // The badge paints its label bold: measured before that, its text would be cut.
    badge->ensurePolished();
    for (QLabel* label : badge->findChildren<QLabel*>()) {
        QFont bold = label->font();
        bold.setWeight(QFont::Bold);
        badge->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(label->text()) + 20);
    }
    choice->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QNCard* card = ImportViews::glassRow({tile, UI::stack({title, detailLabel}, 2), spacer, badge, choice},
        QNRadius::small, QNSpace::m, QNSpace::m);
    card->setObjectName(QStringLiteral("item"));
    return card;
}

// Changes the item and the count line but doesn't redraw the cards: the control already shows the
// new choice, and the card stays where it is while the person works down the list.
void ImportReviewSheet::choose(int item, Choice choice)
{
    if (item < 0 || item >= m_items.size())
        return;
    m_items[item].choice = choice;
    updateCount();
}

int ImportReviewSheet::cardCount() const
{
    return int(m_content->findChildren<QWidget*>(QStringLiteral("item"), Qt::FindDirectChildrenOnly).size());
}

QString ImportReviewSheet::closingLine() const
{
    const auto lines = m_content->findChildren<WrapLabel*>(QStringLiteral("closing"), Qt::FindDirectChildrenOnly);
    return lines.isEmpty() ? QString() : lines.last()->text();
}

// Writes the line beside the buttons and decides whether the main one can be pressed: something
// must come in and no save may be running. Repeats are mentioned only when there are some, as in
// “12 will come in · 3 skipped · 2 repeats in the file”.
void ImportReviewSheet::updateCount()
{
    const int coming = int(VaultImportReview::comingIn(m_items));
    const int skipped = int(std::count_if(m_items.cbegin(), m_items.cend(), bringsNothing));
    QString en = QStringLiteral("%1 will come in · %2 skipped").arg(coming).arg(skipped);
    QString ar = QStringLiteral("سيُضاف %1، يُتخطّى %2").arg(VaultL::n(coming), VaultL::n(skipped));
    if (m_repeats > 0) {
        en += QStringLiteral(" · %1 repeats in the file").arg(m_repeats);
        ar += QStringLiteral("، %1 مكرر في الملف").arg(VaultL::n(m_repeats));
    }
    en += QStringLiteral(" · nothing in your Rariv is removed");
    ar += QStringLiteral("، لا يُحذف شيء من Rariv");
    m_countLine->setText(VaultL::t(en, ar));
    m_mainButton->setEnabled(coming > 0 && !m_saving);
}

// Works out everything to save before the first wait, then saves the additions and after them the
// updates. The sheet may be closed while it waits, so past that point its members are reached only
// through `self`, and the session through its own reference.
QCoro::Task<void> ImportReviewSheet::bringIn()
{
    if (m_saving)
        co_return;
    QPointer<ImportReviewSheet> self(this);
    VaultSession& session = m_session;
    // The records are made again from the rows only now, when they come in.
    QList<VaultImportItem> items;
    items.reserve(m_items.size());
    for (int i = 0; i < m_items.size(); ++i)
        items.append(item(i));
    const VaultImportReview::Applied applied = VaultImportReview::apply(items, VaultTime::now());
    // Lets these records go before the wait; `applied` holds what the save needs.
    items = {};
    // Counts the whole plan, including what an earlier failed try already saved, so `done` hears
    // the full number after a retry.
    const int count = int(applied.add.size() + applied.update.size());
    // Set before the first wait, so that a second press and the Back button find it and return.
    m_saving = true;
    m_mainButton->setEnabled(false);
    m_mainButton->setTitle(lt("Locking and saving…", "تُقفل وتُحفظ…"));
    message()->hide();
    const bool saved = co_await ImportViews::save(this, session, [&]() -> QCoro::Task<void> {
        const VaultSpace space = co_await session.space();
        // A failed try's saves are matched one for one, so that two equal records still come in twice.
        QList<VaultRecord> savedBefore = self ? self->m_savedAdds : QList<VaultRecord>();
        for (const VaultRecord& record : applied.add) {
            if (savedBefore.removeOne(record))
                continue;
            co_await space.save(record);
            if (self)
                self->m_savedAdds.append(record);
        }
        for (const auto& [entry, record] : applied.update) {
            // The entry's id is enough here, since an update goes to one known entry.
            if (self && self->m_savedUpdates.contains(entry.id))
                continue;
            co_await space.save(record, entry);
            if (self)
                self->m_savedUpdates.insert(entry.id);
        }
    }, [this] {
        // Cleared before updateCount(), which keeps the button off while a save is running.
        m_saving = false;
        m_mainButton->setTitle(bringTitle());
        updateCount();
    });
    // After a failure the sheet stays open with its lists of finished saves, so the next press
    // carries on from there.
    if (!saved || !self)
        co_return;
    m_saving = false;
    // Copied out first, so that the call doesn't depend on the sheet outliving dismiss().
    Done done = m_done;
    dismiss();
    if (done)
        done(count);
}
