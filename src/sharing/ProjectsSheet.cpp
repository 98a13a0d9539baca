/*
 * Files vault entries under the project names the person types. findMatches() splits the text with
 * names(), and match() compares those names with the current entries to make m_plan, a list of
 * entries each paired with its new project. showPlan() draws that plan as one card per project and
 * sets the main button to fit. apply() saves a copy of the plan entry by entry, refreshes the
 * session, closes the sheet and hands the main view an undo that writes the old records back.
 */
#include "sharing/ProjectsSheet.h"

#include "app/main/MainViewHost.h"
#include "app/session/VaultSession.h"
#include "app/views/Card.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/ScrollArea.h"
#include "sharing/SharingParts.h"

#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace {

const QString vaultSpace = QStringLiteral("vault");

bool lineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

QString trimBlanks(const QString& text)
{
    // Line breaks are kept while other blanks go: "  Pardex " becomes "Pardex", but a line feed at
    // either end stays part of the name.
    auto blank = [](QChar c) { return c.isSpace() && !lineBreak(c); };
    qsizetype start = 0, end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Plain text order: code units after canonical normalisation, so capitals come first.
bool before(const QString& a, const QString& b)
{
    // Normalising makes an accented letter compare the same whether it is stored as one character
    // or as a letter with a combining mark.
    return a.normalized(QString::NormalizationForm_C) < b.normalized(QString::NormalizationForm_C);
}

QString projectsPhrase(qint64 n)
{
    return VaultL::count(n, QStringLiteral("project"), QStringLiteral("projects"),
        {QStringLiteral("مشروع واحد"), QStringLiteral("مشروعان"), QStringLiteral("مشاريع"), QStringLiteral("مشروعًا")});
}

} // namespace

// The owner is known through its interface, so its QObject side is kept as well to tell whether it
// still exists. With no owner, or one that is not a QObject, m_ownerAlive starts null and apply()
// offers no undo.
ProjectsSheet::ProjectsSheet(MainViewHost* owner)
    : Sheet(620, VaultL::t(QStringLiteral("Sort into projects"), QStringLiteral("صنّف في مشاريع")),
        VaultL::t(QStringLiteral("Name your projects, businesses or clients. Rariv finds what belongs to each and files it, so it's all in one place."),
            QStringLiteral("سمِّ مشاريعك أو أعمالك أو عملاءك. يجد Rariv ما يخص كلًّا منها ويصنّفه، فيجتمع كله في مكان واحد.")))
    , m_owner(owner)
    , m_ownerAlive(dynamic_cast<QObject*>(owner))
{
    // The field starts with the projects already in use, so entries added since the last filing
    // can be found without typing the names again.
    m_names = UI::field(QStringLiteral("Pardex, Lumsy, Quenor Pellan…"), false,
        prefill(VaultSession::shared().snapshot().entries));
    add(m_names, std::nullopt, true);
    add(UI::button(VaultL::t(QStringLiteral("Find what belongs to them"), QStringLiteral("ابحث عمّا يخصها")), false,
        QNButton::Size::regular, [this] { findMatches(); }));

    auto* document = new QWidget;
    m_list = SharingParts::rows(6);
    UI::pinTop(m_list, document, 0);
    add(ScrollArea::around(document, 280), std::nullopt, true);

    QNButton* close = cancelButton(VaultL::t(QStringLiteral("Close"), QStringLiteral("إغلاق")));
    m_mainButton = UI::button(VaultL::t(QStringLiteral("File them"), QStringLiteral("صنّفها")), true,
        QNButton::Size::regular, [this] { apply(); });
    m_mainButton->setEnabled(false);
    addButtons({close, m_mainButton});
    // With names filled in, the search runs at once; otherwise showPlan(false) puts up the hint to
    // type some.
    if (!m_names->text().isEmpty())
        findMatches();
    else
        showPlan(false);
    fit();
}

ProjectsSheet* ProjectsSheet::openOver(QWidget* over, MainViewHost* owner)
{
    auto* sheet = new ProjectsSheet(owner ? owner : SharingParts::mainView());
    sheet->Sheet::present(over);
    return sheet;
}

QStringList ProjectsSheet::names(const QString& text)
{
    QStringList out;
    // Splits at the Latin and the Arabic comma. "Pardex, , Lumsy" gives "Pardex", " " and "
    // Lumsy"; trimming empties the middle piece, which is dropped, leaving two names in the order
    // typed. Repeated names are kept, which does no harm because match() stops at the first hit.
    for (const QString& piece : text.split(QRegularExpression(QStringLiteral("[,\u060C]")), Qt::SkipEmptyParts)) {
        const QString name = trimBlanks(piece);
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

QString ProjectsSheet::prefill(const QList<VaultEntry>& entries)
{
    QStringList projects;
    for (const VaultEntry& entry : entries)
        if (entry.record.project && !projects.contains(*entry.record.project))
            projects << *entry.record.project;
    // Joined with a comma and a space, a form that names() can take apart again.
    std::stable_sort(projects.begin(), projects.end(), before);
    return projects.join(QStringLiteral(", "));
}

QList<ProjectsSheet::Planned> ProjectsSheet::match(const QList<VaultEntry>& entries, const QStringList& names)
{
    QList<Planned> plan;
    for (const VaultEntry& entry : entries) {
        // Left alone are entries in the trash, in spaces other than the vault's own, and those
        // shared by someone else.
        if (entry.trashed || entry.space != vaultSpace || entry.sharedBy)
            continue;
        const VaultRecord& record = entry.record;
        // The text that names are looked for in: title, notes and three named values, in lower
        // case. A missing value adds an empty string, and a name found only in some other value
        // does not count.
        const QString search = QStringList {record.title, record.notes,
            record.value(QStringLiteral("Website")).value_or(QString()),
            record.value(QStringLiteral("Username")).value_or(QString()),
            record.value(QStringLiteral("Name")).value_or(QString())}
                                   .join(QLatin1Char(' '))
                                   .toLower();
        // Without spaces, the name "Quenor Pellan" is also found in a website written
        // "quenorpellan".
        const QString squeezed = QString(search).remove(QLatin1Char(' '));
        for (const QString& name : names) {
            // Names must not be empty, since every text contains the empty string and all entries
            // would match; names() sees to that.
            const QString lower = name.toLower();
            if (!search.contains(lower) && !squeezed.contains(QString(lower).remove(QLatin1Char(' '))))
                continue;
            // An entry without a project differs from any name and is planned. The comparison
            // minds capitals, so one filed under "pardex" is planned again for "Pardex".
            if (record.project != name)
                plan.append({entry, name});
            // Stops at the first name found, whether or not it was planned, so an entry appears at
            // most once. With "Pardex, Lumsy" typed, an entry that mentions both and is already
            // under Pardex stays there.
            break;
        }
    }
    return plan;
}

void ProjectsSheet::findMatches()
{
    const QStringList typed = names(m_names->text());
    m_plan = match(VaultSession::shared().snapshot().entries, typed);
    // The flag matters when the plan is empty: it tells "nothing new to file" from "nothing typed
    // yet".
    showPlan(!typed.isEmpty());
}

void ProjectsSheet::showPlan(bool typed)
{
    SharingParts::empty(m_list);
    QLayout* layout = m_list->layout();
    // The groups point into m_plan, so the plan must not change while the cards are being built.
    QMap<QString, QList<const Planned*>> groups;
    QStringList order;
    for (const Planned& planned : m_plan) {
        if (!groups.contains(planned.project))
            order << planned.project;
        groups[planned.project] << &planned;
    }
    // The map sorts its keys by raw code units, so the names are listed separately and sorted with
    // before(), the order prefill() uses too.
    std::stable_sort(order.begin(), order.end(), before);
    for (const QString& project : order) {
        const QList<const Planned*>& group = groups[project];
        QStringList titles;
        // At most six titles are shown: a group of nine lists six and adds "and 3 more", while a
        // group of exactly six has no addition.
        for (qsizetype i = 0; i < group.size() && i < 6; ++i)
            titles << group[i]->entry.record.title;
        QString items = titles.join(VaultL::t(QStringLiteral(", "), QStringLiteral("، ")));
        if (group.size() > 6)
            items += VaultL::t(QStringLiteral(" and %1 more"), QStringLiteral(" و%1 غيرها")).arg(VaultL::n(group.size() - 6));
        auto* card = new Card(QN::fill(), QNRadius::small);
        auto* text = UI::stack({SharingParts::plain(UI::label(project + VaultL::dot() + VaultL::n(group.size()),
                                    QNType::Role::body, QFont::DemiBold, QN::text())),
                                   SharingParts::plain(UI::label(items, QNType::Role::caption, QFont::Normal, QN::text3(), 2))},
            2);
        auto* row = UI::stack({static_cast<QWidget*>(UI::symbol(QStringLiteral("folder.fill"), 16, QN::cyanText())), text, SharingParts::spacer()},
            10, false);
        if (auto* box = qobject_cast<QBoxLayout*>(row->layout()))
            box->setStretch(1, 1);
        UI::pin(row, card, QNSpace::m);
        layout->addWidget(card);
        QNMotion::enter(card);
    }
    if (m_plan.isEmpty())
        layout->addWidget(SharingParts::plain(UI::label(typed
                ? VaultL::t(QStringLiteral("Nothing new to file: everything that mentions them is already in place."),
                      QStringLiteral("لا جديد للتصنيف: كل ما يذكرها في مكانه بالفعل."))
                : VaultL::t(QStringLiteral("Type your projects above, separated by commas."),
                      QStringLiteral("اكتب مشاريعك في الأعلى، مفصولة بفواصل.")),
            QNType::Role::body, QFont::Normal, QN::text3(), 2)));
    m_mainButton->setEnabled(!m_plan.isEmpty());
    // The number counts entries, not projects.
    m_mainButton->setText(m_plan.isEmpty() ? VaultL::t(QStringLiteral("File them"), QStringLiteral("صنّفها"))
                                           : VaultL::t(QStringLiteral("File %1"), QStringLiteral("صنّف %1")).arg(VaultL::n(m_plan.size())));
}

QCoro::Task<void> ProjectsSheet::apply()
{
    QPointer<ProjectsSheet> self(this);
    // Works on a copy, because pressing the find button during a wait replaces m_plan. The guarded
    // pointer above serves the same waits: the sheet may be closed while the saving goes on.
    const QList<Planned> plan = m_plan;
    m_mainButton->setEnabled(false);
    QList<std::pair<VaultEntry, VaultEntry>> changed; // before, after
    QSet<QString> projects;
    try {
        for (const Planned& planned : plan) {
            VaultRecord record = planned.entry.record;
            record.project = planned.project;
            const VaultSpace space = co_await VaultSession::shared().space(planned.entry.space);
            // The saved entry that comes back is kept beside the old one, as the undo has to save
            // over the newer of the two.
            const VaultEntry saved = co_await space.save(record, planned.entry);
            changed.append({planned.entry, saved});
            projects.insert(planned.project);
        }
        co_await VaultSession::shared().refresh();
    } catch (const std::exception& error) {
        if (self)
            self->fail(error);
        co_return;
    }
    // Read out before dismiss(), after which the sheet may no longer be there to ask.
    MainViewHost* owner = self && self->m_ownerAlive ? self->m_owner : nullptr;
    if (self)
        self->dismiss();
    if (!owner)
        co_return;
    // Projects are counted once each through the set: five entries filed under two names give
    // "Filed 5 into 2 projects."
    const QString summary = VaultL::t(QStringLiteral("Filed %1 into %2."), QStringLiteral("صُنِّف %1 في %2."))
                                .arg(VaultL::n(plan.size()), projectsPhrase(projects.size()));
    // The list is captured by value, since the undo can run long after this coroutine has ended.
    owner->offerUndo(summary, [changed]() -> QCoro::Task<void> {
        for (const auto& [before, after] : changed) {
            const VaultSpace space = co_await VaultSession::shared().space(after.space);
            // Writes the whole earlier record, not just its project, and passes the entry as the
            // filing left it as the one being replaced.
            co_await space.save(before.record, after);
        }
    });
}
