/*
 * Counts what is left to do in a vault and turns each count above zero into a card with a button.
 * rows() does the counting and wording from entries and findings alone, and fill() clears the
 * given stack and builds the cards from its result. A button closes the sheet first, then finds
 * the main view through seams() and starts its step there. The seams are shared by the whole
 * process, so a slot replaced there changes what later fills and clicks reach.
 */
#include "import/sheets/NextSteps.h"

#include "app/main/MainViewHost.h"
#include "app/session/VaultSession.h"
#include "app/views/Sheet.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/apikeys/VaultCheck.h"
#include "platform/SeamSlots.h"
#include "text/VaultL.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNSurface.h"
#include "import/sheets/ClosureButton.h"
#include "import/sheets/ImportViews.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QSet>

namespace NextSteps {

namespace {

// Only exactly 1 takes the singular: 1 gives "1 login is saved more than once", 3 gives "3 logins
// are saved more than once". The Arabic counted noun stands between `prefix` and `suffix`, so both
// carry their own spaces.
QString phrase(int n, const char* one, const char* many, const char* prefix, VaultL::ArabicCount ar, const char* suffix)
{
    // Through t(), so that the Arabic phrase's digits are shaped.
    return VaultL::t(QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many),
        QString::fromUtf8(prefix) + VaultL::count(n, QString(), QString(), ar) + QString::fromUtf8(suffix));
}

// Counts entries by id across the chosen problems, so one entry with several problems counts once.
// A reused finding with entries A and B plus a weak finding with A gives 2, not 3.
int distinctEntries(const QList<VaultHealth::Finding>& findings, const QSet<VaultHealth::Problem>& problems)
{
    QSet<QUuid> ids;
    for (const VaultHealth::Finding& f : findings)
        if (problems.contains(f.problem))
            for (const VaultEntry& e : f.entries)
                ids.insert(e.id);
    return int(ids.size());
}

} // namespace

Seams& seams()
{
    // Starts with the real main view lookup and an empty second slot, so there is no sort row
    // until canSortProjects is filled in.
    static Seams current {ImportViews::mainViewOf, {}};
    return current;
}

QList<Row> rows(const QList<VaultEntry>& entries, const QList<VaultHealth::Finding>& findings, bool canSort)
{
    using P = VaultHealth::Problem;
    // Counts findings, not entries: one duplicate finding that lists three entries adds 1.
    const int duplicates = int(std::count_if(
        findings.cbegin(), findings.cend(), [](const VaultHealth::Finding& f) { return f.problem == P::duplicate; }));
    int keys = 0;
    int unsorted = 0;
    for (const VaultEntry& e : entries) {
        // Trashed entries add to neither count below. The other counts come from the findings as
        // they were given.
        if (e.trashed)
            continue;
        // A secret without a "Value" field is asked about with an empty string, so canCheck()
        // decides on that case too.
        if (e.record.kind == VaultRecord::Kind::secret
            && VaultCheck::canCheck(e.record.provider(), e.record.value(QStringLiteral("Value")).value_or(QString())))
            ++keys;
        // Only entries of the "vault" space count as unsorted. A missing project and an empty one
        // are the same here, and files are left out.
        if (e.space == u"vault" && e.record.project.value_or(QString()).isEmpty() && !e.isFile())
            ++unsorted;
    }
    const int atRisk = distinctEntries(findings, {P::leaked, P::reused, P::weak});
    const int twoStep = distinctEntries(findings, {P::noTwoStep});

    QList<Row> out;
    // Appends in the order of the calls below, which is what keeps the rows in the order of Step.
    // A count of 0 adds nothing.
    const auto add = [&out](Step step, int n, const char* symbol, QString text, const char* en, const char* ar) {
        if (n > 0)
            out.append({step, n, QString::fromLatin1(symbol), std::move(text),
                VaultL::t(QString::fromUtf8(en), QString::fromUtf8(ar))});
    };
    add(Step::merge, duplicates, "arrow.triangle.merge",
        phrase(duplicates, "login is saved more than once", "logins are saved more than once", "حُفظ ",
            {"تسجيل دخول واحد", "تسجيلا دخول", "تسجيلات دخول", "تسجيل دخول"}, " أكثر من مرة"),
        "Merge them", "ادمجها");
    add(Step::check, keys, "checkmark.seal",
        phrase(keys, "API key can be checked with their provider", "API keys can be checked with their provider",
            "يمكن فحص ", {"مفتاح API واحد", "مفتاحَي API", "مفاتيح API", "مفتاح API"}, " لدى المزوّد"),
        "Check them", "افحصها");
    add(Step::fix, atRisk, "exclamationmark.shield.fill",
        phrase(atRisk, "password is weak, reused or leaked", "passwords are weak, reused or leaked", "",
            {"كلمة مرور واحدة", "كلمتا مرور", "كلمات مرور", "كلمة مرور"}, " ضعيفة أو مكررة أو مسرّبة"),
        "Fix them", "أصلحها");
    add(Step::twoStep, twoStep, "clock.badge.checkmark.fill",
        phrase(twoStep, "site offers one-time codes you haven't set up", "sites offer one-time codes you haven't set up",
            "يوفّر ", {"موقع واحد", "موقعان", "مواقع", "موقعاً"}, " رموزاً لمرة واحدة لم تُعدّها بعد"),
        "See them", "اعرضها");
    if (canSort)
        add(Step::sort, unsorted, "folder.badge.gearshape",
            phrase(unsorted, "not in a project yet", "not in a project yet", "لم يُضف ",
                {"عنصر واحد", "عنصران", "عناصر", "عنصراً"}, " إلى مشروع بعد"),
            "Sort them", "رتّبها");
    return out;
}

void fill(QWidget* stack, Sheet* sheet)
{
    const VaultSession::Snapshot& snapshot = VaultSession::shared().snapshot();
    fill(stack, sheet, snapshot.entries, snapshot.findings);
}

void fill(QWidget* stack, Sheet* sheet, const QList<VaultEntry>& entries, const QList<VaultHealth::Finding>& findings)
{
    // `stack` must already have a layout: it is used without a check.
    QLayout* layout = stack->layout();
    // Cleared before the rows are counted, so a refill with nothing to do leaves the stack empty,
    // without even the heading.
    ImportViews::clear(layout);
    const QList<Row> made = rows(entries, findings, seams().canSortProjects && seams().canSortProjects());
    if (made.isEmpty())
        return;
    // Both are guarded because a click comes much later. The window is taken now, while the sheet
    // is there to ask, since the button closes the sheet before it needs the window.
    QPointer<Sheet> owner(sheet);
    QPointer<QWidget> window(sheet ? sheet->parentWidget() : nullptr);
    layout->addWidget(UI::overline(VaultL::t(QStringLiteral("What's next"), QStringLiteral("الخطوة التالية"))));
    QList<QWidget*> cards;
    for (const Row& row : made) {
        const Step step = row.step;
        auto* button = new ClosureButton(row.button, QNButton::Kind::secondary, [owner, window, step] {
            if (owner)
                owner->dismiss();
            // Looked up at the click, not when the card is made. With an empty slot, a window that
            // is gone or no main view, the click has closed the sheet and ends here.
            MainViewHost* view = window && seams().mainView ? seams().mainView(window) : nullptr;
            if (!view)
                return;
            // Merge, check, fix and two-step land on the health shelf. Sorting leaves the shelf as
            // it is.
            if (step != Step::sort)
                view->choose(Shelf::fixed(Shelf::Case::health));
            // Fix and twoStep have no branch: opening the shelf is all they do.
            if (step == Step::merge)
                view->mergeDuplicates();
            else if (step == Step::check)
                view->checkAll();
            else if (step == Step::sort)
                view->sortProjects();
        });
        // The name holds the button's text in the interface language, such as "next-Merge them" in
        // English, so it differs between languages.
        button->setObjectName(QStringLiteral("next-") + row.button);
        auto* spacer = new QWidget;
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        QNCard* card = ImportViews::glassRow(
            {UI::symbol(row.symbol, 15), UI::label(row.text, QNType::Role::body, QFont::Medium), spacer, button},
            QNRadius::small, QNSpace::s, 10);
        layout->addWidget(card);
        cards << card;
    }
    QNMotion::stagger(cards, 8, 0.15);
}

} // namespace NextSteps

RARIV_INSTALLED(NextSteps::seams())
