// The detail pane's actions: the action area under an item, copying and revealing fields, the .env
// copy and live key check of API keys, the password actions and the three switches.
#include "detail/DetailView.h"

#include "app/main/MainViewHost.h"
#include "app/session/PasswordMaker.h"
#include "app/session/SafeClipboard.h"
#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "core/apikeys/VaultKeys.h"
#include "text/VaultL.h"
#include "core/sites/VaultSites.h"
#include "text/VaultTime.h"
#include "design/messages/QNToast.h"
#include "platform_gui/WebPages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

using Kind = VaultRecord::Kind;

namespace {

using VaultL::lt;

// Compared with an entry's space in actions(): Share and the family switch are offered for entries
// of this space alone.
const QString vaultSpace = QStringLiteral("vault");

} // namespace

// --- The action area ---

QWidget* DetailView::actions(const VaultEntry& entry)
{
    // Builds the area in two passes: the branches below fill texts, switches and trailing
    // according to the entry's state, and the layout code at the end places whatever was
    // collected. Buttons appear in the order they are added. An entry can yield nothing, as when
    // it is shared by someone else and isn't a file; the result is then an empty widget, not a
    // null pointer.
    const VaultRecord& r = entry.record;
    QPointer<DetailView> self(this);
    // Wraps a plain method for a button. The pane is held through a QPointer, so a click delivered
    // after the pane was destroyed does nothing.
    const auto call = [self](void (DetailView::*method)()) {
        return [self, method] {
            if (self)
                (self->*method)();
        };
    };
    // The same wrapper for coroutine methods. The returned task is dropped on purpose: QCoro
    // begins running a task when it is called and lets it finish without its Task object, so each
    // such method has to catch and show its own failures, since nobody awaits it here.
    const auto start = [self](QCoro::Task<void> (DetailView::*method)()) {
        return [self, method] {
            if (self)
                (self->*method)();
        };
    };
    QList<QWidget*> texts;
    QList<QWidget*> switches;
    QWidget* trailing = nullptr;
    const auto text = [&texts](const QString& title, bool main, std::function<void()> action, const char* name) {
        QNButton* b = UI::button(title, main, QNButton::Size::regular, std::move(action));
        b->setObjectName(QString::fromLatin1(name));
        texts.append(b);
        return b;
    };
    const auto toggle = [&switches](const QString& symbol, const QString& label, const QString& tip, bool lit,
                            std::function<void()> action, const char* name) {
        auto* b = new QNIconButton(symbol, label, 32);
        b->setToolTip(tip);
        b->setLit(lit);
        b->setObjectName(QString::fromLatin1(name));
        QObject::connect(b, &QPushButton::clicked, b, std::move(action));
        switches.append(b);
    };

    // The order of the tests matters. Trashed comes first, so a trashed entry offers Put back and
    // nothing else, even if it was also shared by someone. An entry shared by someone else comes
    // next and can at most be restored as a file; editing, sharing, the switches and the Trash
    // belong to the last branch.
    if (entry.trashed) {
        text(lt("Put back", "أعِده"), true, call(&DetailView::putBack), "putBack");
    } else if (entry.sharedBy) {
        if (entry.isFile())
            text(lt("Restore to a folder…", "استعده إلى مجلد…"), true, call(&DetailView::restorePressed), "restore");
    } else {
        // A file gets Restore in place of Edit, so the first button is one or the other. Edit is
        // drawn as the main button only while the entry has no reported problems; without a
        // problems callback it counts as having none.
        if (entry.isFile())
            text(lt("Restore to a folder…", "استعده إلى مجلد…"), true, call(&DetailView::restorePressed), "restore");
        else
            text(lt("Edit", "تحرير"), m_vault.problems ? m_vault.problems(entry).isEmpty() : true,
                call(&DetailView::edit), "edit");
        // The isolate characters around .env keep the name reading left to right, with its point
        // in front, inside the Arabic title.
        if (r.kind == Kind::secret && r.project)
            text(lt("Copy project as .env", "انسخ المشروع بصيغة \u2066.env\u2069"), false, call(&DetailView::copyDotenv), "dotenv");
        // The check is offered when three things hold: the record is a secret, a provider is
        // recognised for it, and canCheck accepts that provider with the stored value. A record
        // without a Value field is put to canCheck with an empty string.
        const std::optional<QString> provider = VaultKeys::provider(r);
        if (r.kind == Kind::secret && provider && m_seams.canCheck
            && m_seams.canCheck(*provider, r.value(QStringLiteral("Value")).value_or(QString()))) {
            // Created with an empty action and connected afterwards, because the slot must hand
            // checkKey the button itself, which doesn't exist until text() returns.
            QNButton* check = text(lt("Check it", "افحصه"), false, {}, "checkKey");
            QPointer<QWidget> control(check);
            QObject::connect(check, &QPushButton::clicked, check, [self, control] {
                if (self)
                    self->checkKey(control);
            });
        }
        if (entry.space == vaultSpace)
            text(lt("Share…", "شارك…"), false, call(&DetailView::share), "share");

        // An absent password and an empty one are treated alike here: neither gets the check.
        if (r.kind == Kind::login && !r.value(QStringLiteral("Password")).value_or(QString()).isEmpty())
            toggle(QStringLiteral("checkmark.shield"), lt("Check this password", "افحص كلمة المرور هذه"),
                lt("Check this password: strength, reuse and known leaks",
                    "افحص كلمة المرور هذه: قوتها وتكرارها والتسريبات المعروفة"),
                false, call(&DetailView::checkPassword), "checkPassword");
        // The flags are optional, and an absent one reads as off. The same value picks the wording
        // and the lit state, so the two can't disagree within one build of the area.
        const bool favourite = r.favourite.value_or(false);
        const QString star = favourite ? lt("Remove from Favourites", "أزله من المفضّلة") : lt("Add to Favourites", "أضفه إلى المفضّلة");
        toggle(QStringLiteral("star"), star, star, favourite, start(&DetailView::toggleFavourite), "favourite");
        const bool travel = r.travelSafe.value_or(false);
        toggle(QStringLiteral("suitcase"),
            travel ? lt("Safe for travel: stays on in Travel Mode", "آمن للسفر: يبقى في وضع السفر")
                   : lt("Mark safe for travel", "علّمه آمنًا للسفر"),
            travel ? lt("Safe for travel: stays on this computer in Travel Mode", "آمن للسفر: يبقى على هذا الحاسوب في وضع السفر")
                   : lt("Mark safe for travel", "علّمه آمنًا للسفر"),
            travel, start(&DetailView::toggleTravel), "travel");
        // Needs both family callbacks and at least one family address. Testing setFamily here
        // keeps out a switch that toggleFamily would silently ignore.
        if (entry.space == vaultSpace && m_seams.familyEmails && m_seams.setFamily && !m_seams.familyEmails().isEmpty()) {
            const bool family = r.family.value_or(false);
            toggle(QStringLiteral("person.3"),
                family ? lt("Shared with family", "مشارك مع العائلة") : lt("Share with family", "شاركه مع العائلة"),
                family ? lt("Shared with your family. Click to stop.", "مشارك مع عائلتك. انقر لإيقافه.")
                       : lt("Share with family", "شاركه مع العائلة"),
                family, start(&DetailView::toggleFamily), "family");
        }
        // Kept out of the switches list so that the row below can put it at the far end, away from
        // the icon buttons.
        auto* trash = new QNButton(lt("Move to the Trash", "انقله إلى المهملات"), QNButton::Kind::danger);
        trash->setObjectName(QStringLiteral("trash"));
        QObject::connect(trash, &QPushButton::clicked, trash, call(&DetailView::trash));
        trailing = trash;
    }

    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("actions"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QNSpace::s);
    if (!texts.isEmpty()) {
        // The buttons are in no layout yet, so they are given their natural size first; flow() is
        // then asked to break them into lines for the width inner.
        for (QWidget* b : texts)
            b->adjustSize();
        for (QWidget* line : flow(texts, inner, QNSpace::s))
            column->addWidget(line, 0, Qt::AlignLeading);
    }
    // The row is made even if only one of the two groups exists. The stretch between them takes
    // the spare width, which pushes the trailing button to the far edge, on the left in a
    // right-to-left layout.
    if (!switches.isEmpty() || trailing) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("switches"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(QNSpace::s);
        for (QWidget* s : switches)
            row->addWidget(s, 0, Qt::AlignVCenter);
        row->addStretch(1);
        if (trailing)
            row->addWidget(trailing, 0, Qt::AlignVCenter);
        column->addWidget(line);
    }
    return area;
}

// Shared route for the actions that the host carries out. The entry is looked up at the moment of
// the click, not remembered from when the buttons were built, and the handler receives it together
// with this pane. Without an entry or a handler the click does nothing.
void DetailView::act(const DetailSeams::Act& handler)
{
    if (const auto e = entry(); e && handler)
        handler(*e, this);
}

void DetailView::edit()
{
    act(m_seams.edit);
}

void DetailView::share()
{
    act(m_seams.share);
}

void DetailView::trash()
{
    act(m_seams.trash);
}

void DetailView::putBack()
{
    act(m_seams.putBack);
}

void DetailView::restorePressed()
{
    act(m_seams.restore);
}

void DetailView::twoStepGuide()
{
    act(m_seams.twoStepGuide);
}

void DetailView::scanScreenQR()
{
    act(m_seams.scanScreenQR);
}

// Doesn't go through act() because its callback also takes the person, but keeps the same rule: no
// entry or no callback means no action.
void DetailView::stopSharing(const QString& personId)
{
    if (const auto e = entry(); e && m_seams.stopSharing)
        m_seams.stopSharing(*e, personId, this);
}

// --- Copying and revealing ---

void DetailView::toggle(const QString& label)
{
    if (label.isEmpty())
        return;
    // remove() tells whether the label was in the set, so one call both tests and hides; only a
    // label that wasn't there is inserted. The set alone holds the state, and showing the row
    // again is what brings the change to the screen.
    if (!m_revealed.remove(label))
        m_revealed.insert(label);
    show(m_row);
}

void DetailView::copyField(const QString& label)
{
    const std::optional<VaultEntry> e = entry();
    if (e && m_seams.noteUse)
        m_seams.noteUse(*e); // a copy counts as a use even when nothing is pasted
    if (label.isEmpty() || !e)
        return;
    // Labels are matched as stored in the record, not as translated; shownLabel() is for display
    // only. File and Size are looked up in the attached file only if no field of the record
    // carries that label, so a real field named File wins.
    const VaultRecord& r = e->record;
    const auto field = std::find_if(
        r.fields.begin(), r.fields.end(), [&label](const VaultRecord::Field& f) { return f.label == label; });
    QString value;
    if (field != r.fields.end())
        value = field->value;
    else if (label == QLatin1String("File"))
        value = r.file ? r.file->name : QString();
    else if (label == QLatin1String("Size"))
        value = r.file ? UI::bytes(r.file->size) : QString();
    // Secrets take the other clipboard route, copy(), which also gets the shown label and the
    // window. The early return keeps a secret away from keep() and from the plain toast below.
    if (field != r.fields.end() && field->secret) {
        SafeClipboard::shared().copy(value, shownLabel(label), window());
        return;
    }
    // A plain value stays on the clipboard and carries no password-manager hint.
    SafeClipboard::shared().keep(value);
    Toast::show(VaultL::t(label + QStringLiteral(" copied."), QStringLiteral("تم نسخ ") + shownLabel(label) + QStringLiteral(".")),
        QStringLiteral("doc.on.doc.fill"), window());
}

// Gathers every secret entry that carries the same project as the shown one and copies them as a
// single .env text. The shown entry only has to have a project, which is also what the button
// requires. The text goes through copy(), like a secret field, since it holds key values.
void DetailView::copyDotenv()
{
    const std::optional<VaultEntry> e = entry();
    if (!e || !e->record.project)
        return;
    QList<VaultEntry> keys;
    for (const VaultEntry& other : m_vault.entries ? m_vault.entries() : QList<VaultEntry> {})
        if (other.record.project == e->record.project && other.record.kind == Kind::secret)
            keys.append(other);
    const QString project = *e->record.project;
    const qsizetype n = keys.size();
    // The description is built separately per language because the word order differs: English
    // puts the project before the number of keys, Arabic after it. The four Arabic forms are for
    // one, two, a few and many.
    const QString what = VaultL::t(project + QStringLiteral("'s ") + VaultL::count(n, QStringLiteral("key"), QStringLiteral("keys"), {}),
        VaultL::count(n, {}, {},
            {QStringLiteral("مفتاح واحد"), QStringLiteral("مفتاحان"), QStringLiteral("مفاتيح"), QStringLiteral("مفتاحًا")})
            + QStringLiteral(" من ") + project);
    SafeClipboard::shared().copy(VaultKeys::dotenv(keys), what, window());
}

// Asks the provider's checker about the key and shows the outcome as a toast. The button is passed
// as a QPointer because the pane may be rebuilt or closed while the check runs.
QCoro::Task<void> DetailView::checkKey(QPointer<QWidget> control)
{
    const std::optional<VaultEntry> e = entry();
    if (!e || !m_seams.checkKey)
        co_return;
    const std::optional<QString> provider = VaultKeys::provider(e->record);
    const std::optional<QString> key = e->record.value(QStringLiteral("Value"));
    if (!provider || !key)
        co_return;
    // Disabled until the answer arrives, so that a second click can't start another check of the
    // same key meanwhile.
    if (control)
        control->setEnabled(false);
    QPointer<DetailView> self(this);
    // The callback is copied out of the pane before the wait. The pane can be destroyed while the
    // coroutine is suspended, and from here on neither m_seams nor any other member is touched
    // without asking self.
    const auto check = m_seams.checkKey;
    const KeyCheck result = co_await check(*provider, *key);
    if (control)
        control->setEnabled(true);
    QWidget* over = self ? self->window() : nullptr;
    // For works and unknown the checker's own text is shown. A refusal gets a fixed message
    // instead, naming the provider and telling the person to make a new key.
    switch (result.outcome) {
    case KeyCheck::Outcome::works:
        Toast::show(result.text, QStringLiteral("checkmark.seal.fill"), over);
        break;
    case KeyCheck::Outcome::unknown:
        Toast::show(result.text, QStringLiteral("questionmark.circle"), over);
        break;
    case KeyCheck::Outcome::refused:
        Toast::warn(VaultL::t(*provider
                                  + QStringLiteral(" refused this key: it was revoked, expired or mistyped. Make a new "
                                                   "one there, then paste it here."),
                        QStringLiteral("رفضت ") + *provider
                            + QStringLiteral(" هذا المفتاح: أُلغي أو انتهى أو كُتب خطأ. أنشئ مفتاحًا جديدًا هناك، ثم "
                                             "الصقه هنا.")),
            over);
        break;
    }
}

// --- Password actions ---

void DetailView::checkPassword()
{
    // Stops only if the field is absent. The website is passed on as an optional, so a login
    // without one can still be checked, and the id goes along with the password.
    const std::optional<VaultEntry> e = entry();
    if (!e || !m_seams.checkPassword)
        return;
    const std::optional<QString> password = e->record.value(QStringLiteral("Password"));
    if (!password)
        return;
    m_seams.checkPassword(*password, e->id, e->record.value(QStringLiteral("Website")), window());
}

// Makes a password, saves it in the login, copies it, opens the site's change page if one is known
// and offers an Undo. Everything needed after the first wait is copied into locals beforehand,
// because the pane may show another entry or be gone by then.
QCoro::Task<void> DetailView::newPassword()
{
    std::optional<VaultEntry> e = entry();
    if (!e)
        co_return;
    const QString password = PasswordMaker::make();
    QPointer<DetailView> self(this);
    QPointer<QWidget> host = m_owner;
    VaultSession* session = &m_session;
    const VaultEntry before = *e;
    // Declared outside the try block because the Undo further down needs the space again after
    // saving.
    std::optional<VaultSpace> space;
    VaultRecord record = before.record;
    try {
        space = co_await session->space(before.space);
        // A login without a password field gets one first, so that what is copied is what is kept.
        if (!record.value(QStringLiteral("Password")))
            record.fields.append(VaultRecord::Field(QStringLiteral("Password"), QString(), true));
        record = VaultSites::withPassword(record, password, VaultTime::now());
        // The save comes before the copy on purpose. If it fails, the function ends in the catch
        // block with the clipboard untouched, so the person can't paste a password on the site
        // that the vault never kept. The entry as it was is passed along with the new record.
        co_await space->save(record, before);
        co_await session->refresh();
    } catch (const std::exception& error) {
        Toast::warn(UI::failure(error), self ? self->window() : nullptr);
        co_return;
    }
    QWidget* over = self ? self->window() : nullptr;
    SafeClipboard::shared().copy(password, lt("The new password", "كلمة المرور الجديدة"), over);
    if (const auto page = VaultSites::changePasswordPage(before.record))
        WebPages::open(*page);
    // Casting a null pointer gives null, so a host that has gone simply means no Undo. The
    // password is already saved and copied at this point.
    auto* owner = dynamic_cast<MainViewHost*>(host.data());
    if (!owner)
        co_return;
    const QString old = before.record.value(QStringLiteral("Password")).value_or(QString());
    const VaultSpace kept = *space;
    // Undo may run long after this coroutine has ended, so its closure gets copies of the space,
    // the id and the old password rather than references to locals.
    owner->offerUndo(VaultL::t(QStringLiteral("Saved a new password for ") + before.record.title
                                   + QStringLiteral(". Paste it on the site's change-password page."),
                         QStringLiteral("حُفظت كلمة مرور جديدة لـ ") + before.record.title
                             + QStringLiteral(". الصقها في صفحة تغيير كلمة المرور على الموقع.")),
        [session, kept, id = before.id, old]() -> QCoro::Task<void> {
            // Undo looks the entry up again by id in the session as it is then, and changes the
            // password in that current record. Other edits made since, such as a new title,
            // therefore survive. If the entry is no longer listed, nothing is saved.
            for (const VaultEntry& current : session->snapshot().entries) {
                if (current.id != id)
                    continue;
                co_await kept.save(VaultSites::withPassword(current.record, old, VaultTime::now()), current);
                co_return;
            }
        });
}

// Keeps the shown entry and moves its duplicates to the Trash. The copies come from the first
// duplicate finding that contains this entry; other findings are not looked at.
QCoro::Task<void> DetailView::keepThisOne()
{
    const std::optional<VaultEntry> e = entry();
    if (!e)
        co_return;
    QList<VaultEntry> others;
    bool found = false;
    for (const VaultHealth::Finding& finding : m_vault.findings ? m_vault.findings() : QList<VaultHealth::Finding> {}) {
        if (finding.problem != VaultHealth::Problem::duplicate)
            continue;
        if (std::none_of(finding.entries.begin(), finding.entries.end(), [&e](const VaultEntry& x) { return x.id == e->id; }))
            continue;
        for (const VaultEntry& x : finding.entries)
            if (x.id != e->id)
                others.append(x);
        found = true;
        break;
    }
    if (!found)
        co_return;
    QPointer<DetailView> self(this);
    QPointer<QWidget> host = m_owner;
    VaultSession* session = &m_session;
    try {
        // Each copy's space is looked up separately, since duplicates needn't live in the same
        // one. They are trashed, not erased, which is what lets the Undo below bring them back
        // with untrash().
        for (const VaultEntry& other : others) {
            const VaultSpace space = co_await session->space(other.space);
            co_await space.trash(other);
        }
        co_await session->refresh();
    } catch (const std::exception& error) {
        Toast::warn(UI::failure(error), self ? self->window() : nullptr);
        co_return;
    }
    auto* owner = dynamic_cast<MainViewHost*>(host.data());
    if (!owner)
        co_return;
    // One copy has its own sentence so that English never reads "1 other copies". For three copies
    // the shown one stays, n is 2 and the text is "Moved 2 other copies to the Trash."
    const qsizetype n = others.size();
    const QString message = n == 1
        ? lt("Moved the other copy to the Trash.", "نُقلت النسخة الأخرى إلى المهملات.")
        : VaultL::t(QStringLiteral("Moved %1 other copies to the Trash.").arg(n),
              QStringLiteral("نُقلت ")
                  + VaultL::count(n, {}, {},
                      {QStringLiteral("نسخة أخرى واحدة"), QStringLiteral("نسختان أخريان"), QStringLiteral("نسخ أخرى"),
                          QStringLiteral("نسخة أخرى")})
                  + QStringLiteral(" إلى المهملات."));
    owner->offerUndo(message, [session, others]() -> QCoro::Task<void> {
        for (const VaultEntry& other : others) {
            const VaultSpace space = co_await session->space(other.space);
            co_await space.untrash(other);
        }
    });
}

// --- Switches ---

namespace {

// Off is stored as an absent flag, never as false: true becomes none, while none and false both
// become true. toggleTravel relies on this when it tests the flag.
std::optional<bool> flipped(const std::optional<bool>& flag)
{
    return flag.value_or(false) ? std::nullopt : std::optional<bool>(true);
}

} // namespace

// Saves the entry's record with one flag flipped and refreshes; none after a failure, which is
// shown over the pane's window.
QCoro::Task<std::optional<VaultEntry>> DetailView::saveFlipped(std::optional<bool> VaultRecord::*flag)
{
    // The pointer to member lets one function serve different flags. The flip is made on a copy of
    // the record, and the entry as it was goes to save() beside it. The refresh comes before the
    // return, so a caller that gets an entry can already look for it in the session's new
    // snapshot.
    const std::optional<VaultEntry> e = entry();
    if (!e)
        co_return std::nullopt;
    VaultRecord record = e->record;
    record.*flag = flipped(record.*flag);
    QPointer<DetailView> self(this);
    VaultSession* session = &m_session;
    const VaultEntry before = *e;
    try {
        const VaultSpace space = co_await session->space(before.space);
        const VaultEntry saved = co_await space.save(record, before);
        co_await session->refresh();
        co_return saved;
    } catch (const std::exception& error) {
        Toast::warn(UI::failure(error), self ? self->window() : nullptr);
    }
    co_return std::nullopt;
}

// Selects the saved entry once the session has been refreshed, using the id that save() returned.
// The host is taken before the wait, since m_owner can't be read once the pane is gone.
QCoro::Task<void> DetailView::toggleFavourite()
{
    QPointer<QWidget> host = m_owner;
    const std::optional<VaultEntry> saved = co_await saveFlipped(&VaultRecord::favourite);
    if (auto* owner = dynamic_cast<MainViewHost*>(host.data()); owner && saved)
        owner->select(saved->id);
}

QCoro::Task<void> DetailView::toggleTravel()
{
    QPointer<DetailView> self(this);
    QPointer<QWidget> host = m_owner;
    VaultSession* session = &m_session;
    const std::optional<VaultEntry> saved = co_await saveFlipped(&VaultRecord::travelSafe);
    if (!saved)
        co_return;
    // With Travel Mode on, an item no longer safe for travel has left the session's entries.
    const QList<VaultEntry>& entries = session->snapshot().entries;
    // Selecting is limited to an entry that is still listed; the toast below is shown either way,
    // so the person learns why an item has just vanished.
    const bool listed = std::any_of(entries.begin(), entries.end(), [&saved](const VaultEntry& x) { return x.id == saved->id; });
    if (auto* owner = dynamic_cast<MainViewHost*>(host.data()); owner && listed)
        owner->select(saved->id);
    const QString title = saved->record.title;
    // This tests whether the flag is present, not its value, which is enough because flipped()
    // writes true or nothing.
    Toast::show(saved->record.travelSafe ? VaultL::t(title + QStringLiteral(" stays on this computer in Travel Mode."),
                                               title + QStringLiteral(" يبقى على هذا الحاسوب في وضع السفر."))
                                         : VaultL::t(title + QStringLiteral(" is hidden in Travel Mode."),
                                               title + QStringLiteral(" مخفي في وضع السفر.")),
        QStringLiteral("suitcase.fill"), self ? self->window() : nullptr);
}

// Unlike the other two switches this goes through the setFamily callback and not saveFlipped(), so
// the host decides how sharing is carried out. The wanted state is worked out before the wait,
// from the entry as it was at the click.
QCoro::Task<void> DetailView::toggleFamily()
{
    const std::optional<VaultEntry> e = entry();
    if (!e || !m_seams.setFamily)
        co_return;
    const bool on = !e->record.family.value_or(false);
    QPointer<DetailView> self(this);
    QPointer<QWidget> host = m_owner;
    // Copied because it is used twice beyond the pane's reach: across the wait below and inside
    // the Undo closure.
    const auto setFamily = m_seams.setFamily;
    VaultEntry saved;
    try {
        saved = co_await setFamily(*e, on);
    } catch (const std::exception& error) {
        Toast::warn(UI::failure(error), self ? self->window() : nullptr);
        co_return;
    }
    auto* owner = dynamic_cast<MainViewHost*>(host.data());
    if (owner)
        owner->select(saved.id);
    // Only turning sharing off offers an Undo; turning it on ends with a toast. The Undo starts
    // from the entry returned by the first call, not from the one before it, and switches sharing
    // on again.
    if (on) {
        Toast::show(lt("Shared with your family.", "شُورك مع عائلتك."), QStringLiteral("person.3.fill"),
            self ? self->window() : nullptr);
        co_return;
    }
    if (!owner)
        co_return;
    owner->offerUndo(VaultL::t(QStringLiteral("Your family no longer sees ") + saved.record.title + QStringLiteral("."),
                         QStringLiteral("لم تعد عائلتك ترى ") + saved.record.title + QStringLiteral(".")),
        [setFamily, saved]() -> QCoro::Task<void> { co_await setFamily(saved, true); });
}
