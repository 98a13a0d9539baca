/*
 * Shows two sheets for emergency access. The first lists the people the user trusts and the vaults
 * the user is trusted with, both rebuilt by `fill` from the session's snapshot; a card's button
 * carries a person id, which is looked up in the current snapshot when pressed. Changes of trust
 * go through `run`, which awaits the request and refills the lists. `open` fetches the other
 * person's entries instead, closes this sheet and passes them to the second one, which copies a
 * field or saves a file. An await may outlast a sheet, so a QPointer is checked afterwards.
 */
#include "sharing/EmergencySheet.h"

#include "app/main/EntryRow.h"
#include "app/session/SafeClipboard.h"
#include "app/session/VaultSession.h"
#include "app/views/IconTile.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/VaultError.h"
#include "platform/SeamSlots.h"
#include "text/VaultL.h"
#include "text/VaultTime.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/messages/QNToast.h"
#include "design/surfaces/ScrollArea.h"
#include "detail/ItemEditorParts.h"
#include "detail/PeoplePicker.h"
#include "sharing/SharingParts.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Dynamic property on a card's button that holds the person's id; `cardButton` writes it and
// `person` reads it.
const char personKey[] = "person";

QVBoxLayout* listLayout(QWidget* list)
{
    // Unchecked cast: only for the two lists, whose widgets must have a QVBoxLayout from
    // `SharingParts::rows`.
    return static_cast<QVBoxLayout*>(list->layout());
}

// Blanks and tabs at both ends; line breaks stay.
QString trimBlanks(const QString& text)
{
    // "  ab\t" has size 5: start stops at 2 and end at 4, so 2 characters are kept. Text of
    // nothing but blanks leaves start equal to end and gives an empty string.
    qsizetype start = 0, end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString opensWhen(const VaultTrust& trust)
{
    return trust.opens ? UI::when(VaultTime::toDateTime(*trust.opens)) : VaultL::t(QStringLiteral("soon"), QStringLiteral("قريبًا"));
}

QLabel* note(const QString& text, QNType::Role role = QNType::Role::body)
{
    return SharingParts::plain(UI::label(text, role, QFont::Normal, QN::text3(), 2));
}

} // namespace

EmergencySheet::EmergencySheet()
    : Sheet(620, VaultL::t(QStringLiteral("Emergency access"), QStringLiteral("الوصول في الطوارئ")),
        VaultL::t(QStringLiteral("Someone you trust can get into your Rariv if something happens to you. You're told first, and you can say no."),
            QStringLiteral("يستطيع شخص تثق به الدخول إلى خزنتك إن أصابك مكروه. تُبلَّغ أولًا، ويمكنك الرفض.")))
{
    m_picker = new PeoplePicker(VaultSession::shared());
    m_wait = new QComboBox;
    EditorParts::style(m_wait);
    // Items are added in the order of `choices`, so the selected index leads `trustPressed` back
    // to the number of days.
    for (const int days : choices)
        m_wait->addItem(VaultL::t(QStringLiteral("after "), QStringLiteral("بعد ")) + SharingParts::days(days));
    // Preselects the fourth choice, so `choices` has to keep at least four entries for this to
    // select one.
    m_wait->setCurrentIndex(3);
    m_mine = SharingParts::rows(QNSpace::s);
    m_theirs = SharingParts::rows(QNSpace::s);

    add(UI::overline(VaultL::t(QStringLiteral("People you trust"), QStringLiteral("أشخاص تثق بهم"))), QNSpace::xs);
    add(m_mine, std::nullopt, true);
    auto* trust = UI::button(VaultL::t(QStringLiteral("Trust them"), QStringLiteral("ثق بهم")), false,
        QNButton::Size::regular, [this] { trustPressed(); });
    add(SharingParts::pickerRow({m_picker, m_wait, trust}), std::nullopt, true);
    add(note(VaultL::t(QStringLiteral("They need a Quenor Rariv of their own. The days are how long you have to say no once they ask."),
            QStringLiteral("يحتاجون إلى Quenor Rariv خاص بهم. الأيام هي المدة المتاحة لك للرفض بعد أن يطلبوا.")),
        QNType::Role::caption));
    add(SharingParts::plain(UI::label(VaultL::t(QStringLiteral("VAULTS YOU'RE TRUSTED WITH"), QStringLiteral("خزائن ائتمنك عليها أصحابها")),
            QNType::Role::caption, QFont::DemiBold, QN::text3())),
        QNSpace::l);
    add(m_theirs, std::nullopt, true);
    addButtons({SharingParts::doneButton(this)});
    // Comes last, because it fills the two lists made above and then fits the sheet to them.
    fill();
}

EmergencySheet* EmergencySheet::openOver(QWidget* over)
{
    auto* sheet = new EmergencySheet;
    sheet->Sheet::present(over);
    return sheet;
}

QNButton* EmergencySheet::cardButton(
    const QString& title, bool main, const VaultTrust& trust, std::function<void(QObject*)> action)
{
    auto* button = UI::button(title, main, QNButton::Size::small);
    // The id, not the trust itself, goes on the button: the snapshot may have changed by the time
    // it's pressed.
    button->setProperty(personKey, trust.person.id);
    connect(button, &QAbstractButton::clicked, this, [button, action] { action(button); });
    return button;
}

void EmergencySheet::fill()
{
    // Emptied first, since this runs again after a successful change and would otherwise add the
    // cards twice.
    SharingParts::empty(m_mine);
    SharingParts::empty(m_theirs);
    const VaultSession::Snapshot& snapshot = VaultSession::shared().snapshot();

    if (snapshot.trustsMine.isEmpty())
        listLayout(m_mine)->addWidget(note(VaultL::t(QStringLiteral("Nobody yet."), QStringLiteral("لا أحد بعد."))));
    for (const VaultTrust& trust : snapshot.trustsMine) {
        // The wording for plain trust is the default; the other states replace it below. `%1`
        // becomes the waiting time, as worded by `days`.
        QString status = VaultL::t(QStringLiteral("Opens %1 after they ask"), QStringLiteral("تُفتح بعد %1 من طلبهم"))
                             .arg(SharingParts::days(trust.days));
        QList<QWidget*> buttons;
        switch (trust.state) {
        case VaultTrust::State::asked:
            status = VaultL::t(QStringLiteral("Asked for your Rariv. It opens %1 unless you say no."),
                QStringLiteral("طلبوا خزنتك. تُفتح %1 ما لم ترفض."))
                         .arg(opensWhen(trust));
            buttons << cardButton(VaultL::t(QStringLiteral("Say no"), QStringLiteral("ارفض")), true, trust,
                [this](QObject* b) { sayNo(b); });
            break;
        case VaultTrust::State::refused:
            status = VaultL::t(QStringLiteral("You said no. They can ask again."), QStringLiteral("رفضتَ. يمكنهم الطلب مرة أخرى."));
            break;
        // There's no "Say no" in this state: the only button is Remove, which is added below for
        // every state.
        case VaultTrust::State::ready:
            status = VaultL::t(QStringLiteral("Can open your Rariv now."), QStringLiteral("يمكنهم فتح خزنتك الآن."));
            break;
        case VaultTrust::State::trusted: break;
        }
        buttons << cardButton(VaultL::t(QStringLiteral("Remove"), QStringLiteral("أزل")), false, trust,
            [this](QObject* b) { remove(b); });
        const bool highlighted = trust.state == VaultTrust::State::asked || trust.state == VaultTrust::State::ready;
        listLayout(m_mine)->addWidget(SharingParts::personCard(
            trust.person.email, {status, SharingParts::safetyLine(trust.person)}, buttons, highlighted));
    }

    if (snapshot.trustsTheirs.isEmpty())
        listLayout(m_theirs)->addWidget(note(VaultL::t(QStringLiteral("Nobody has trusted you with their Rariv."),
            QStringLiteral("لم يأتمنك أحد على خزنته."))));
    for (const VaultTrust& trust : snapshot.trustsTheirs) {
        QString status;
        QList<QWidget*> buttons;
        // Here the user is the one who asks: a button appears when there's a step to take, and
        // `asked` has none because the answer is the other person's.
        switch (trust.state) {
        case VaultTrust::State::trusted:
            status = VaultL::t(QStringLiteral("If you ever need it, ask. They have %1 to say no."),
                QStringLiteral("إن احتجتها يومًا فاطلبها. لديهم %1 للرفض."))
                         .arg(SharingParts::days(trust.days));
            buttons << cardButton(VaultL::t(QStringLiteral("Ask for access"), QStringLiteral("اطلب الوصول")), false, trust,
                [this](QObject* b) { claim(b); });
            break;
        case VaultTrust::State::asked:
            status = VaultL::t(QStringLiteral("You asked. It opens %1 unless they say no."),
                QStringLiteral("طلبتَ. تُفتح %1 ما لم يرفضوا."))
                         .arg(opensWhen(trust));
            break;
        case VaultTrust::State::refused:
            status = VaultL::t(QStringLiteral("They said no."), QStringLiteral("رفضوا."));
            buttons << cardButton(VaultL::t(QStringLiteral("Ask again"), QStringLiteral("اطلب مرة أخرى")), false, trust,
                [this](QObject* b) { claim(b); });
            break;
        case VaultTrust::State::ready:
            status = VaultL::t(QStringLiteral("You can open their Rariv."), QStringLiteral("يمكنك فتح خزنتهم."));
            buttons << cardButton(VaultL::t(QStringLiteral("Open their Rariv"), QStringLiteral("افتح خزنتهم")), true, trust,
                [this](QObject* b) { open(b); });
            break;
        }
        listLayout(m_theirs)->addWidget(
            SharingParts::personCard(trust.person.email, {status, SharingParts::safetyLine(trust.person)}, buttons, false));
    }
    // The number and height of the cards may have changed, so the sheet is sized again.
    fit();
}

std::optional<VaultTrust> EmergencySheet::person(const QObject* button, const QList<VaultTrust>& list)
{
    // A null button gives an invalid value and so no trust; an id no longer in the list gives none
    // either, and the callers then stop without a message. The result is a copy, which stays valid
    // if the snapshot is replaced during an await.
    const QVariant id = button ? button->property(personKey) : QVariant();
    if (!id.isValid())
        return std::nullopt;
    for (const VaultTrust& trust : list)
        if (trust.person.id == id.toString())
            return trust;
    return std::nullopt;
}

// Returns true when the change went through, even if the sheet closed meanwhile, so a caller that
// goes on to use the sheet must check for itself.
QCoro::Task<bool> EmergencySheet::run(
    Action action, std::optional<QString> done, QObject* button)
{
    const VaultSession::Account account = VaultSession::shared().account();
    if (!account)
        co_return false;
    QPointer<EmergencySheet> self(this);
    // The captured references point into this coroutine's frame, which lives until the await ends.
    // `action` has to stay there too, because a lambda coroutine reads its captures from the
    // closure.
    if (!co_await SharingParts::change(this, [&] { return action(account); }, button))
        co_return false;
    if (!self)
        co_return true;
    // Rebuilds the cards, so `button` may be gone from here on.
    self->fill();
    if (done)
        Toast::show(*done, QStringLiteral("checkmark.circle.fill"), self);
    co_return true;
}

void EmergencySheet::trustPressed()
{
    const QString email = trimBlanks(m_picker->field()->text());
    // No selection is index -1, which becomes 0; an index past the end falls back to the first
    // choice.
    const int index = std::max(0, m_wait->currentIndex());
    const int days = choices.value(index, choices.first());
    if (!email.contains(QLatin1Char('@'))) {
        fail(SharingParts::missingEmail());
        return;
    }
    m_picker->field()->clear();
    Action trust = [email, days](std::shared_ptr<VaultAccount> account) -> QCoro::Task<void> {
        // Trust needs the person's record, not just the email. If the lookup throws, nobody is
        // trusted.
        const VaultPerson person = co_await account->findPerson(email);
        co_await account->trust(person, days);
    };
    // The returned task isn't awaited: the coroutine has started already and goes on by itself,
    // with `run` handling what follows.
    run(std::move(trust),
        VaultL::t(QStringLiteral("%1 is trusted. They'll get an email saying so."), QStringLiteral("أصبح %1 موثوقًا. ستصلهم رسالة بذلك."))
            .arg(email),
        nullptr);
}

QCoro::Task<void> EmergencySheet::sayNo(QObject* button)
{
    const std::optional<VaultTrust> trust = person(button, VaultSession::shared().snapshot().trustsMine);
    if (!trust)
        co_return;
    const VaultPerson who = trust->person;
    Action refuse = [who](std::shared_ptr<VaultAccount> account) -> QCoro::Task<void> { co_await account->refuse(who); };
    const QString done = VaultL::t(QStringLiteral("You said no. %1 has been told."), QStringLiteral("رفضتَ. أُبلغ %1.")).arg(who.email);
    co_await run(std::move(refuse), done, button);
}

QCoro::Task<void> EmergencySheet::remove(QObject* button)
{
    const std::optional<VaultTrust> trust = person(button, VaultSession::shared().snapshot().trustsMine);
    if (!trust)
        co_return;
    // Kept whole, since the undo needs both the person and the number of days.
    const VaultTrust removed = *trust;
    QPointer<EmergencySheet> self(this);
    Action untrust = [removed](std::shared_ptr<VaultAccount> account) -> QCoro::Task<void> {
        co_await account->untrust(removed.person);
    };
    // No toast text: the strip added below reports the removal and offers the undo.
    const bool done = co_await run(std::move(untrust), std::nullopt, button);
    if (!done || !self)
        co_return;
    // Only the last removal can be undone; the next one replaces it, and the refill takes the
    // older strip away.
    m_lastRemoved = removed;
    auto* strip = SharingParts::undoStrip(
        VaultL::t(QStringLiteral("%1 is no longer trusted."), QStringLiteral("لم يعد %1 موثوقًا.")).arg(removed.person.email),
        [this] { undoRemove(); });
    // Has to come after `run`, whose refill empties this list.
    listLayout(m_mine)->addWidget(strip);
    fit();
}

QCoro::Task<void> EmergencySheet::undoRemove()
{
    if (!m_lastRemoved)
        co_return;
    const VaultTrust trust = *m_lastRemoved;
    // Cleared before the await, so a second press on the strip finds nothing and doesn't send the
    // request again.
    m_lastRemoved.reset();
    Action again = [trust](std::shared_ptr<VaultAccount> account) -> QCoro::Task<void> {
        co_await account->trust(trust.person, trust.days);
    };
    const QString done
        = VaultL::t(QStringLiteral("%1 is trusted again."), QStringLiteral("أصبح %1 موثوقًا من جديد.")).arg(trust.person.email);
    co_await run(std::move(again), done, nullptr);
}

QCoro::Task<void> EmergencySheet::claim(QObject* button)
{
    const std::optional<VaultTrust> trust = person(button, VaultSession::shared().snapshot().trustsTheirs);
    if (!trust)
        co_return;
    const VaultTrust owner = *trust;
    Action ask = [owner](std::shared_ptr<VaultAccount> account) -> QCoro::Task<void> { co_await account->claim(owner.person); };
    // Both values go in with one `arg` call, so a "%2" inside the email wouldn't be taken for the
    // second place.
    const QString done
        = VaultL::t(QStringLiteral("Asked. %1 has been told, and has %2 to say no."), QStringLiteral("طُلب. أُبلغ %1، ولديه %2 للرفض."))
              .arg(owner.person.email, SharingParts::days(owner.days));
    co_await run(std::move(ask), done, button);
}

// Doesn't use `run`, because it needs the entries back and ends by closing this sheet instead of
// refilling it.
QCoro::Task<void> EmergencySheet::open(QObject* button)
{
    const std::optional<VaultTrust> trust = person(button, VaultSession::shared().snapshot().trustsTheirs);
    const VaultSession::Account account = VaultSession::shared().account();
    if (!trust || !account)
        co_return;
    QPointer<EmergencySheet> self(this);
    QPointer<QAbstractButton> pressed = qobject_cast<QAbstractButton*>(button);
    // Disabled while the request runs so a second press can't start another; a failure enables it
    // again for a new try.
    if (pressed)
        pressed->setEnabled(false);
    QList<VaultEntry> entries;
    try {
        entries = co_await account->inherit(trust->person);
    } catch (const std::exception& error) {
        if (self)
            self->fail(error);
        if (pressed)
            pressed->setEnabled(true);
        co_return;
    }
    // If the sheet is gone after the wait, the entries are dropped and nothing opens.
    if (!self)
        co_return;
    // Read before `dismiss`; after that only locals are used, so it doesn't matter what becomes of
    // this sheet.
    QPointer<QWidget> window = parentWidget();
    dismiss();
    InheritedSheet::present(std::move(entries), trust->person, window);
}

// --- The inherited vault ---

InheritedSheet::InheritedSheet(QList<VaultEntry> entries, const VaultPerson& owner)
    : Sheet(640,
        VaultL::isArabic() ? QStringLiteral("خزنة ") + owner.email : owner.email + QStringLiteral("'s Rariv"),
        VaultL::t(QStringLiteral("Opened with emergency access. Copy what you need; files can be saved to this computer."),
            QStringLiteral("فُتحت بالوصول في الطوارئ. انسخ ما تحتاجه؛ ويمكن حفظ الملفات على هذا الحاسوب.")))
    , m_entries(std::move(entries))
{
    auto* document = new QWidget;
    document->setAutoFillBackground(false);
    QList<QWidget*> rows;
    // Each button keeps its index into `m_entries`, so the list's order must not change while the
    // sheet is open.
    for (int i = 0; i < m_entries.size(); ++i) {
        const VaultEntry& entry = m_entries[i];
        const QString title = entry.record.title.isEmpty() ? VaultL::t(QStringLiteral("Untitled"), QStringLiteral("بلا عنوان"))
                                                           : entry.record.title;
        auto* button = UI::button(entry.isFile() ? VaultL::t(QStringLiteral("Save…"), QStringLiteral("احفظ…"))
                                                 : VaultL::t(QStringLiteral("Copy"), QStringLiteral("انسخ")),
            false, QNButton::Size::small, [this, i] { use(i); });
        auto* row = UI::stack({new IconTile(VaultRecord::symbol(entry.record.kind), 28),
                                  UI::stack({SharingParts::plain(UI::label(title, QNType::Role::body, QFont::DemiBold, QN::text())),
                                                SharingParts::plain(UI::label(EntryRow::subtitle(entry), QNType::Role::caption,
                                                    QFont::Normal, QN::text3()))},
                                      1),
                                  SharingParts::spacer(), button},
            10, false);
        if (auto* box = row->layout())
            box->setContentsMargins(QNSpace::xs, QNSpace::xs, QNSpace::xs, QNSpace::xs);
        rows << row;
    }
    // Each row takes the whole width, so its button sits on the trailing edge.
    auto* stack = SharingParts::rows(6);
    for (QWidget* row : rows)
        stack->layout()->addWidget(row);
    UI::pinTop(stack, document, 0);
    add(ScrollArea::around(document, 360), std::nullopt, true);
    addButtons({SharingParts::doneButton(this)});
    fit();
}

InheritedSheet::~InheritedSheet()
{
    // The owner's items and their keys go with the sheet.
    m_entries.clear();
}

InheritedSheet* InheritedSheet::present(QList<VaultEntry> entries, const VaultPerson& owner, QWidget* over)
{
    auto* sheet = new InheritedSheet(std::move(entries), owner);
    // Named with its class because the static `present` here hides the one in Sheet.
    sheet->Sheet::present(over);
    return sheet;
}

std::function<QCoro::Task<std::optional<QString>>(QWidget*)>& InheritedSheet::chooseFolder()
{
    // A window-modal chooser whose answer is awaited: no nested event loop while it is open.
    static std::function<QCoro::Task<std::optional<QString>>(QWidget*)> choose
        = [](QWidget* over) -> QCoro::Task<std::optional<QString>> {
        auto* dialog = new QFileDialog(over, VaultL::t(QStringLiteral("Save here"), QStringLiteral("احفظ هنا")));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // Shared by the slot and the coroutine. The dialog deletes itself on closing, so the
        // answer is read from here; it stays empty when the person cancels.
        auto chosen = std::make_shared<std::optional<QString>>();
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString& folder) {
            if (!folder.isEmpty())
                *chosen = folder;
        });
        // The wait for `finished` is set up before the dialog opens, so its end can't be missed.
        auto finished = qCoro(dialog, &QDialog::finished);
        dialog->open();
        co_await std::move(finished);
        co_return *chosen;
    };
    return choose;
}

std::optional<VaultRecord::Field> InheritedSheet::copied(const VaultRecord& record)
{
    // A filled secret field wins over an earlier plain one: a plain "u1" followed by a secret "p1"
    // gives "p1". With the secret empty it gives "u1", and with no filled field nothing.
    for (const VaultRecord::Field& field : record.fields)
        if (field.secret && !field.value.isEmpty())
            return field;
    for (const VaultRecord::Field& field : record.fields)
        if (!field.value.isEmpty())
            return field;
    return std::nullopt;
}

QCoro::Task<void> InheritedSheet::use(int index)
{
    if (index < 0 || index >= m_entries.size())
        co_return;
    // Copied, because the sheet and its list may be gone before the save below is done.
    const VaultEntry entry = m_entries[index];
    if (!entry.isFile()) {
        if (const std::optional<VaultRecord::Field> field = copied(entry.record))
            SafeClipboard::shared().copy(field->value, entry.record.title + QStringLiteral(": ") + VaultL::label(field->label), this);
        co_return;
    }
    QPointer<InheritedSheet> self(this);
    auto choosing = chooseFolder()(this);
    const std::optional<QString> folder = co_await std::move(choosing);
    // Looked up after the chooser closes, since the session may have ended while it was open.
    const VaultSession::Account account = VaultSession::shared().account();
    if (!folder || !account || !self)
        co_return;
    try {
        // Goes on even if the sheet closes meanwhile; then neither the toast nor the error is
        // shown.
        co_await account->restore(entry, *folder);
    } catch (const std::exception& error) {
        if (self)
            self->fail(error);
        co_return;
    }
    // Only the folder's own name is shown: "/home/me/Papers" gives "Papers".
    if (self)
        Toast::show(VaultL::t(QStringLiteral("Saved to %1."), QStringLiteral("حُفظ في %1.")).arg(QDir(*folder).dirName()),
            QStringLiteral("checkmark.circle.fill"), self);
}

RARIV_LONE_SLOT(InheritedSheet::chooseFolder)
