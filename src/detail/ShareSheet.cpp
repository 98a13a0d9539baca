/*
 * Shares one vault item with a person found by address, or hands it to the one-time link sheet.
 * Typing starts a delayed find and a picked chip starts it at once; the answer fills m_person and
 * m_personFor, and paint derives the note, the visible rows and the button from that state. The
 * button runs go, which leads through share and finishShare, both under busyWhile. m_sharedWith
 * marks a share that went through but whose refresh may still be owed, and from then on go only
 * finishes.
 */
#include "detail/ShareSheet.h"

#include "app/session/VaultSession.h"
#include "app/views/Card.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/records/SpaceTrim.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "design/controls/QNChip.h"
#include "design/messages/QNToast.h"
#include "detail/DetailSeams.h"
#include "detail/PeopleBook.h"
#include "detail/PeoplePicker.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

using VaultL::lt;

QString trimmed(const QString& text)
{
    return trimSpacesAndTabs(text).toString();
}

} // namespace

ShareSheet* ShareSheet::present(const VaultEntry& entry, QWidget* over, VaultSession& session)
{
    auto* sheet = new ShareSheet(entry, session);
    // Named through Sheet because the static present of this class hides the inherited one.
    sheet->Sheet::present(over);
    return sheet;
}

// The order of the choices must agree with the seeOnce and oneTimeLink indexes that paint, go and
// share compare with. A file gets only the first choice, so neither of the others can be picked
// for it.
ShareSheet::ShareSheet(const VaultEntry& entry, VaultSession& session)
    : Sheet(600, VaultL::t(QStringLiteral("Share ") + entry.record.title, QStringLiteral("شارك ") + entry.record.title),
          lt("It arrives locked to them. Never by email.", "يصلهم مقفلًا لهم. لا عبر البريد الإلكتروني أبدًا."))
    , m_entry(entry)
    , m_session(session)
    , m_picker(new PeoplePicker(session))
    , m_name(UI::field(lt("Their name, to find them next time", "اسمهم، لتجدهم في المرة القادمة")))
    , m_found(new QWidget)
    , m_how(new QNSegmented(entry.isFile() ? QStringList {lt("See and fill", "يرى ويملأ")}
                                           : QStringList {lt("See and fill", "يرى ويملأ"), lt("See once", "يراه مرة"),
                                               lt("One-time link", "رابط لمرة واحدة")},
          entry.isFile() ? QStringList {QStringLiteral("person.2")}
                         : QStringList {QStringLiteral("person.2"), QStringLiteral("eye"), QStringLiteral("link")}))
    , m_howNote(UI::label(QString(), QNType::Role::footnote, QFont::Normal, QN::text3(), 2))
{
    // Hidden until find meets someone the book has no name for.
    m_name->hide();
    auto* foundStack = new QVBoxLayout(m_found);
    foundStack->setContentsMargins(0, 0, 0, 0);
    foundStack->setSpacing(10);
    m_found->setObjectName(QStringLiteral("found"));
    m_howNote->setObjectName(QStringLiteral("howNote"));

    add(UI::overline(lt("Who", "مَن")), QNSpace::xs, true);
    add(m_picker, std::nullopt, true);
    add(m_name, std::nullopt, true);
    add(m_found, std::nullopt, true);
    add(UI::overline(lt("How", "كيف")), QNSpace::xs, true);
    add(m_how);
    add(m_howNote, std::nullopt, true);

    // onPick and onChange are plain functions, which Qt doesn't disconnect when the sheet is
    // destroyed, so each checks a guarded pointer first.
    QPointer<ShareSheet> self(this);
    m_picker->onPick = [self](const PeopleBook::Person&) {
        if (self)
            self->find();
    };
    m_how->onChange = [self](int) {
        if (self)
            self->paint();
    };
    // Any change of the address, typed or set by a chip, makes the found person stale; only typing
    // schedules a look-up (a chip looks its address up at once).
    connect(m_picker->field(), &QLineEdit::textChanged, this, &ShareSheet::edited);
    connect(m_picker->field(), &QLineEdit::textEdited, this, &ShareSheet::typed);
    // Each start begins the wait again, so a burst of typing leads to one look-up after the last
    // key.
    m_lookup.setSingleShot(true);
    m_lookup.setInterval(lookupWaitMs);
    connect(&m_lookup, &QTimer::timeout, this, [this] { find(); });

    QNButton* cancel = cancelButton(lt("Cancel", "إلغاء"));
    m_mainButton = UI::button(lt("Share", "شارك"), true);
    m_mainButton->setObjectName(QStringLiteral("shareButton"));
    connect(m_mainButton, &QAbstractButton::clicked, this, [this] { go(); });
    addButtons({cancel, m_mainButton});
    m_mainButton->setDefault(true);
    paint();
    m_picker->field()->setFocus();
}

bool ShareSheet::looksLikeAddress(const QString& text)
{
    const QString t = trimmed(text);
    if (!t.contains(QLatin1Char('@')))
        return false;
    const QStringList pieces = t.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    return !pieces.isEmpty() && pieces.last().contains(QLatin1Char('.'));
}

QString ShareSheet::fieldText() const
{
    return trimmed(m_picker->field()->text());
}

void ShareSheet::clearFound()
{
    // takeAt hands the layout item over to the caller, so it is deleted here. The widget is a
    // separate object and is left to the event loop.
    while (QLayoutItem* item = m_found->layout()->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

void ShareSheet::edited()
{
    // Once the item has been shared, a change of address must not reset the sheet: what remains is
    // the refresh for the person already served.
    if (m_sharedWith)
        return;
    m_person.reset();
    m_personFor.clear();
    clearFound();
    message()->hide();
    paint();
}

void ShareSheet::typed()
{
    // Stopped first, so a look-up waiting for an earlier address doesn't fire after the text has
    // stopped looking like one.
    m_lookup.stop();
    if (looksLikeAddress(m_picker->field()->text()))
        m_lookup.start();
}

void ShareSheet::fireLookup()
{
    // Runs a waiting look-up now instead of at the end of its wait, and does nothing when none is
    // waiting.
    if (!m_lookup.isActive())
        return;
    m_lookup.stop();
    find();
}

void ShareSheet::sayInfo(const QString& text)
{
    // Uses the sheet's message label for news that isn't an error, so it gets the secondary text
    // colour.
    message()->setText(text);
    QNKit::underLook(message(), [label = message()] {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QN::text2().resolved());
        label->setPalette(pal);
    });
    message()->show();
}

QCoro::Task<void> ShareSheet::find()
{
    const QString text = fieldText();
    if (text.isEmpty())
        co_return;
    // The answer for this very text is already on the sheet, so it isn't asked for again.
    if (text == m_looked && m_person && m_personFor == text)
        co_return;
    m_looked = text;
    QPointer<ShareSheet> self(this);
    std::optional<VaultPerson> person;
    // Failures are kept for later instead of being shown in the handlers, because the check below
    // must first decide whether this answer still matters.
    std::optional<VaultError> failed;
    QString otherFailure;
    try {
        const VaultSession::Account account = m_session.account();
        // The vault may have been locked since the sheet opened. The throw lands in the handler
        // just below and is shown like any other vault error.
        if (!account)
            throw VaultError::locked();
        person = co_await account->findPerson(text);
    } catch (const VaultError& error) {
        failed = error;
    } catch (const std::exception& error) {
        otherFailure = UI::failure(error);
    }
    // An answer for an address no longer in the field is dropped without a trace.
    if (!self || self->fieldText() != text || self->m_sharedWith)
        co_return;
    if (person) {
        // The person and the text they were found for are set together, before paint, which
        // enables the button only when that text equals the field's.
        m_person = person;
        m_personFor = text;
        message()->hide();
        // showFound appends its card, so an earlier one has to go first.
        clearFound();
        showFound(*person);
        m_name->setVisible(!PeopleBook::name(m_session, person->email));
        paint();
        co_return;
    }
    // A 404 means nobody has this address, which is news and not a failure. A file has no link
    // choice, so the text suggests an account instead; other items are switched to the one-time
    // link.
    if (failed && failed->kind() == VaultError::Case::server && failed->status() == 404) {
        if (m_entry.isFile()) {
            sayInfo(VaultL::t(text + QStringLiteral(" doesn't have a Rariv yet. Ask them to make one: it's free."),
                text + QStringLiteral(" ليس لديه Rariv بعد. اطلب منه أن ينشئ واحدًا: إنه مجاني.")));
        } else {
            sayInfo(VaultL::t(text + QStringLiteral(" doesn't have a Rariv, and doesn't need one: choose One-time link."),
                text + QStringLiteral(" ليس لديه Rariv، ولا يحتاج إليه: اختر رابطًا لمرة واحدة.")));
            m_how->select(oneTimeLink, true);
            paint();
        }
        co_return;
    }
    if (failed)
        fail(*failed);
    else
        fail(std::runtime_error(otherFailure.toStdString()));
}

void ShareSheet::showFound(const VaultPerson& person)
{
    auto* card = new Card(QN::accentSoft(), QNRadius::small);
    card->setObjectName(QStringLiteral("safetyCard"));
    card->setBorder(QNColor());
    const bool known = PeopleBook::name(m_session, person.email).has_value();
    auto* heading = UI::label(VaultL::t(QStringLiteral("SAFETY WORDS FOR ") + person.email.toUpper(),
                                  QStringLiteral("كلمات الأمان لـ ") + person.email),
        QNType::Role::caption, QFont::DemiBold, QN::text3());
    auto* words = UI::label(person.safetyWords().join(QStringLiteral("  \u00B7  ")), QNType::Role::headline,
        QFont::DemiBold, QN::accentText());
    words->setObjectName(QStringLiteral("safetyWords"));
    auto* note = UI::label(known ? lt("You've shared with them before.", "شاركت معهم من قبل.")
                                 : lt("First time: read these to them on a call. If they see the same words, only they can open it.",
                                     "المرة الأولى: اقرأها لهم في مكالمة. إن رأوا الكلمات نفسها، فهم وحدهم من يستطيع فتحه."),
        QNType::Role::footnote, QFont::Normal, QN::text2(), 2);
    note->setObjectName(QStringLiteral("safetyNote"));
    // Plain text, so an address containing markup is shown as it is and not rendered by the label.
    for (QLabel* l : {static_cast<QLabel*>(heading), static_cast<QLabel*>(words), static_cast<QLabel*>(note)})
        l->setTextFormat(Qt::PlainText);
    UI::pin(UI::stack({heading, words, note}, 7), card, QNSpace::l);
    m_found->layout()->addWidget(card);
    m_found->show();
}

void ShareSheet::paint()
{
    const int index = m_how->selected();
    m_howNote->setText(index == oneTimeLink
            ? lt("For someone without a Rariv: a link that opens once in any browser, with a PIN you give them another way.",
                "لمن ليس لديه Rariv: رابط يُفتح مرة واحدة في أي متصفح، مع رمز PIN تعطيه له بطريقة أخرى.")
            : index == seeOnce
            // X11 cannot keep a window out of screenshots: say what the viewer does instead.
            ? lt("They see it one time, in a window they can't copy from that closes after a minute, then it's gone.",
                "يرونه مرة واحدة، في نافذة لا يمكن النسخ منها تُغلق بعد دقيقة، ثم يختفي.")
            : lt("They can see and fill it until you stop sharing, from here or the item, with Undo.",
                "يمكنهم رؤيته وملؤه حتى توقف المشاركة، من هنا أو من العنصر، مع التراجع."));
    m_picker->setVisible(index != oneTimeLink);
    m_found->setVisible(index != oneTimeLink);
    // Someone found for an earlier text doesn't count, even while m_person still holds them.
    const bool current = m_person && m_personFor == fieldText();
    QString title;
    if (index == oneTimeLink) {
        title = lt("Make a one-time link", "أنشئ رابطًا لمرة واحدة");
    } else if (current) {
        const QString shown = PeopleBook::name(m_session, m_person->email).value_or(m_person->email);
        title = index == seeOnce ? VaultL::t(QStringLiteral("Share once with ") + shown, QStringLiteral("شارك مرة مع ") + shown)
                                 : VaultL::t(QStringLiteral("Share with ") + shown, QStringLiteral("شارك مع ") + shown);
    } else {
        title = lt("Share", "شارك");
    }
    // A single & in a button's text marks a shortcut key, so it is doubled: "Tom & Ann" is set as
    // "Tom && Ann" and shows as typed.
    m_mainButton->setText(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
    // A link needs no person, and a finished share needs only its refresh, so both enable the
    // button without a current person.
    m_mainButton->setEnabled(!m_busy && (index == oneTimeLink || current || m_sharedWith));
    // Last, because the note's length and the hidden rows change the height the sheet needs.
    fit();
}

QCoro::Task<void> ShareSheet::go()
{
    if (m_busy)
        co_return;
    // The item has already reached this person, so a press after a failed refresh repeats only the
    // refresh and doesn't share again.
    if (m_sharedWith) {
        co_await finishShare(*m_sharedWith);
        co_return;
    }
    if (m_how->selected() == oneTimeLink) {
        // The parent and the entry are copied before dismiss, since the link sheet opens after
        // this one is closed.
        QPointer<QWidget> over = parentWidget();
        const VaultEntry entry = m_entry;
        dismiss();
        if (const auto& link = detailSeams().linkSheet)
            link(entry, over);
        co_return;
    }
    // Only the person found for exactly the address on screen is ever sent anything.
    if (!m_person || m_personFor != fieldText()) {
        co_await find();
        co_return;
    }
    // Passed by value, so a later edit that resets m_person can't change who receives the item.
    co_await share(*m_person);
}

// Runs one step with the button off and returns true only if it succeeded and the sheet still
// exists; on false a caller must not touch the members. The step is taken by value, which keeps
// its captures alive across the wait. After success m_busy stays set, so the button remains off
// between share and finishShare; failed() is what clears it.
QCoro::Task<bool> ShareSheet::busyWhile(std::function<QCoro::Task<void>()> step)
{
    QPointer<ShareSheet> self(this);
    m_busy = true;
    paint();
    try {
        co_await step();
    } catch (const std::exception& error) {
        if (self)
            failed(error);
        co_return false;
    }
    co_return bool(self);
}

QCoro::Task<void> ShareSheet::share(VaultPerson person)
{
    const bool shared = co_await busyWhile([&]() -> QCoro::Task<void> {
        const VaultSession::Account account = m_session.account();
        if (!account)
            throw VaultError::locked();
        // The choice is read when the step starts, before anything is awaited here.
        if (m_how->selected() == seeOnce)
            co_await account->shareOnce(m_entry, person);
        else
            co_await account->share(m_entry, person);
    });
    // Either the error is already on the sheet or the sheet is gone.
    if (!shared)
        co_return;
    // Set before the refresh is tried, so that a failing refresh leaves go a way to finish without
    // sharing twice.
    m_sharedWith = person;
    // The name may be empty, in which case the book keeps the one it knows.
    PeopleBook::remember(m_session, person.email, m_name->text());
    co_await finishShare(person);
}

// A failed share or refresh: the button is on again and the sheet keeps its state.
void ShareSheet::failed(const std::exception& error)
{
    m_busy = false;
    paint();
    fail(error);
}

QCoro::Task<void> ShareSheet::finishShare(VaultPerson person)
{
    // Read before the wait, so the toast speaks of the choice as it stood when the refresh began.
    const bool once = m_how->selected() == seeOnce;
    if (!co_await busyWhile([this] { return m_session.refresh(); }))
        co_return;
    // Found before dismiss, because the toast belongs to the window that stays. Without a parent,
    // the active window takes it.
    QWidget* main = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    dismiss();
    if (once)
        Toast::show(VaultL::t(QStringLiteral("Shared once with ") + person.email + QStringLiteral(". They'll see it one time."),
                        QStringLiteral("شوركت مرة مع ") + person.email + QStringLiteral(". سيرونه مرة واحدة.")),
            QStringLiteral("eye.fill"), main);
    else
        Toast::show(VaultL::t(QStringLiteral("Shared with ") + person.email + QStringLiteral(". It's locked to them."),
                        QStringLiteral("شوركت مع ") + person.email + QStringLiteral(". إنه مقفل لهم.")),
            QStringLiteral("person.2.fill"), main);
}
