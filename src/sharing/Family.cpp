/*
 * Shares marked vault items with a list of people and offers a sheet to edit that list. The mark
 * travels in each record, while the members sit in the app's settings under a key made from the
 * account. The two meet here: adding or removing a person walks the marked items, and marking an
 * item walks the members. The sheet keeps no member list of its own; its buttons start one of
 * these changes, and once that succeeds the rows are rebuilt from the settings and the session.
 */
#include "sharing/Family.h"

#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "detail/PeoplePicker.h"
#include "platform/SharedSettings.h"
#include "sharing/SharingParts.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const char emailKey[] = "email";

// Turns a missing account into an exception at the start, so the coroutines below can use the
// result without a null check.
VaultSession::Account openAccount()
{
    VaultSession::Account account = VaultSession::shared().account();
    if (!account)
        throw VaultError::locked();
    return account;
}

} // namespace

namespace Family {

QString key()
{
    const VaultSession::Account& account = VaultSession::shared().account();
    return QStringLiteral("family.") + (account ? account->email() : QString());
}

QStringList emails()
{
    return AppConfig::defaults().value(key()).toStringList();
}

// Replaces the whole stored list, so callers pass every member they want kept. With a and c
// stored, adding b writes a, b, c, and adding c again changes nothing. Sorting and removing
// repeats are case-sensitive, so spellings that differ in case stay separate entries.
void setEmails(const QStringList& list)
{
    QStringList sorted = list;
    sorted.sort();
    sorted.removeDuplicates();
    AppConfig::defaults().setValue(key(), sorted);
}

QList<VaultEntry> shared()
{
    // Holds copies, because callers loop over the result across co_await, when a reload could
    // replace the snapshot.
    QList<VaultEntry> out;
    for (const VaultEntry& entry : VaultSession::shared().snapshot().entries)
        if (!entry.trashed && entry.record.family == true)
            out << entry;
    return out;
}

QCoro::Task<void> add(QString email)
{
    const VaultSession::Account account = openAccount();
    const VaultPerson person = co_await account->findPerson(email);
    for (const VaultEntry& entry : shared())
        co_await account->share(entry, person);
    setEmails(emails() << person.email);
}

QCoro::Task<void> remove(QString email)
{
    const VaultSession::Account account = openAccount();
    const VaultPerson person = co_await account->findPerson(email);
    for (const VaultEntry& entry : shared()) {
        // Unshares only where the person is listed, matched by id and not by address: with three
        // family items, two of them shared with this person, two calls go out.
        const QList<VaultPerson> people = VaultSession::shared().people(entry);
        const bool sharedWith = std::any_of(people.begin(), people.end(), [&](const VaultPerson& p) { return p.id == person.id; });
        if (sharedWith)
            co_await account->unshare(entry, person);
    }
    // The address goes last, so a failed unshare leaves the member listed and their card still
    // offers Remove.
    QStringList list = emails();
    list.removeAll(email);
    setEmails(list);
}

QCoro::Task<VaultEntry> set(VaultEntry entry, bool on)
{
    const VaultSession::Account account = openAccount();
    VaultRecord record = entry.record;
    // Unmarking clears the field instead of storing false; shared() treats both alike.
    record.family = on ? std::optional<bool>(true) : std::nullopt;
    const VaultSpace space = co_await VaultSession::shared().space(entry.space);
    // Saved before the members are touched, so a failed save throws while their access is still
    // unchanged.
    const VaultEntry saved = co_await space.save(record, entry);
    for (const QString& email : emails()) {
        const VaultPerson person = co_await account->findPerson(email);
        if (on) {
            co_await account->share(entry, person);
            continue;
        }
        try {
            co_await account->unshare(entry, person);
        } catch (const std::exception&) {
            // The others are still unshared; the mark is already off.
        }
    }
    co_await VaultSession::shared().refresh();
    co_return saved;
}

} // namespace Family

FamilySheet::FamilySheet()
    : Sheet(560, VaultL::t(QStringLiteral("Family"), QStringLiteral("العائلة")),
        VaultL::t(QStringLiteral("Everything you mark Share with family goes to everyone here, locked to each of them. Each person needs their own Quenor Rariv."),
            QStringLiteral("كل ما تضع عليه «شارك مع العائلة» يصل إلى كل من هنا، مقفلًا لكل واحد منهم. يحتاج كل شخص إلى Quenor Rariv خاص به.")))
{
    m_picker = new PeoplePicker(VaultSession::shared());
    m_list = SharingParts::rows(QNSpace::s);
    add(m_list, std::nullopt, true);
    auto* addButton = UI::button(VaultL::t(QStringLiteral("Add to family"), QStringLiteral("أضف إلى العائلة")), false,
        QNButton::Size::regular, [this] { addPressed(); });
    add(SharingParts::pickerRow({m_picker, addButton}), std::nullopt, true);
    addButtons({SharingParts::doneButton(this)});
    fill();
}

FamilySheet* FamilySheet::openOver(QWidget* over)
{
    auto* sheet = new FamilySheet;
    sheet->Sheet::present(over);
    return sheet;
}

void FamilySheet::fill()
{
    SharingParts::empty(m_list);
    QLayout* layout = m_list->layout();
    const qsizetype n = Family::shared().size();
    const QStringList members = Family::emails();
    if (members.isEmpty())
        layout->addWidget(SharingParts::plain(
            UI::label(VaultL::t(QStringLiteral("Nobody yet."), QStringLiteral("لا أحد بعد.")), QNType::Role::body, QFont::Normal, QN::text3())));
    // Built once for all cards: the count covers the family items as a whole, not one member's.
    const QString sees = VaultL::t(QStringLiteral("Sees "), QStringLiteral("يرى "))
        + VaultL::count(n, QStringLiteral("shared item"), QStringLiteral("shared items"),
            {QStringLiteral("عنصرًا مشتركًا واحدًا"), QStringLiteral("عنصرين مشتركين"), QStringLiteral("عناصر مشتركة"),
                QStringLiteral("عنصرًا مشتركًا")});
    for (const QString& email : members) {
        auto* remove = UI::button(VaultL::t(QStringLiteral("Remove"), QStringLiteral("أزل")), false, QNButton::Size::small);
        // The button carries its address, so removePressed needs nothing but the button and
        // doesn't depend on a row's position.
        remove->setProperty(emailKey, email);
        connect(remove, &QAbstractButton::clicked, this, [this, remove] { removePressed(remove); });
        layout->addWidget(SharingParts::personCard(email, {sees}, {remove}, false));
    }
    if (m_lastRemoved)
        layout->addWidget(SharingParts::undoStrip(
            VaultL::t(QStringLiteral("%1 left the family."), QStringLiteral("غادر %1 العائلة.")).arg(*m_lastRemoved),
            [this] { undoPressed(); }));
    fit();
}

// QCoro tasks start at once, so the change is already under way when it arrives here. The lambda
// only hands it over to be awaited, which works once because a task can be moved but not copied.
// The sheet may be closed during the wait, hence the guarded pointer before the redraw.
QCoro::Task<void> FamilySheet::run(QCoro::Task<void> change, QObject* button)
{
    QPointer<FamilySheet> self(this);
    if (co_await SharingParts::change(this, [&change] { return std::move(change); }, button) && self)
        self->fill();
}

QCoro::Task<void> FamilySheet::addPressed()
{
    const QString email = m_picker->field()->text().trimmed().toLower();
    // An empty field fails this test too. Whether an address that passes belongs to anyone is left
    // to findPerson.
    if (!email.contains(QLatin1Char('@'))) {
        fail(SharingParts::missingEmail());
        co_return;
    }
    m_picker->field()->clear();
    m_lastRemoved.reset();
    co_await run(Family::add(email), nullptr);
}

QCoro::Task<void> FamilySheet::removePressed(QObject* button)
{
    const QVariant email = button ? button->property(emailKey) : QVariant();
    if (!email.isValid())
        co_return;
    // Set before the change runs, because the redraw at its end is what shows the Undo strip.
    m_lastRemoved = email.toString();
    co_await run(Family::remove(email.toString()), button);
}

QCoro::Task<void> FamilySheet::undoPressed()
{
    if (!m_lastRemoved)
        co_return;
    // Copied out because the reset destroys the stored string. Undo is an ordinary add, so the
    // person gets the items marked now, not a remembered set.
    const QString email = *m_lastRemoved;
    m_lastRemoved.reset();
    co_await run(Family::add(email), nullptr);
}
