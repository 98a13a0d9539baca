/*
 * Turns a copy of a record into a form and what the person typed back into a record to store. The
 * constructor lays out the rows and keeps one input per field in m_fields, in the order of
 * m_record.fields; live checks and password buttons find inputs by label, while saving reads them
 * by position. Typing in a watched input runs checkTyped, which may rewrite inputs and sets the
 * line under the form. The main button goes through save to saveNow, which has EditorChecks read
 * the form and EditorParts store it. m_saving is shared with that running save, so it outlives the
 * sheet if the sheet closes first.
 */
#include "detail/ItemEditor.h"

#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/VaultError.h"
#include "text/ShownText.h"
#include "text/VaultL.h"
#include "core/logins/VaultOTP.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/tokens/QNType.h"
#include "detail/EditorChecks.h"
#include "detail/ItemEditorParts.h"
#include "detail/PasswordCheckSheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

namespace {

using Kind = VaultRecord::Kind;

// Takes UTF-16 literals so that the Arabic can stand in the code as it reads; both texts are
// converted at each call and handed to VaultL::t as a pair.
QString tr2(const char16_t* en, const char16_t* ar)
{
    return VaultL::t(QString::fromUtf16(en), QString::fromUtf16(ar));
}

QString headingOf(const VaultRecord& record, bool editing)
{
    // Editing is tested first, so an existing item that has a place is still headed "Edit" and not
    // by its title.
    if (editing)
        return tr2(u"Edit", u"تعديل");
    if (record.place)
        return record.title;
    // Acronyms too: "New api key", "New wi-fi network".
    // Arabic says "add" so that the heading needs no gender agreement with the kind's name.
    return VaultL::t(QStringLiteral("New ") + VaultRecord::name(record.kind).toLower(),
        QStringLiteral("إضافة ") + VaultRecord::shown(record.kind));
}

} // namespace

QString EditorSheet::namePlaceholder(VaultRecord::Kind kind)
{
    // The switch has no default, so a compiler that warns about unhandled values points here when
    // a kind is added. The last three kinds leave it for the plain "Name".
    switch (kind) {
    case Kind::login:
        return tr2(u"For example, Online banking", u"مثلاً، الخدمات المصرفية عبر الإنترنت");
    case Kind::card:
        return tr2(u"For example, Everyday debit card", u"مثلاً، بطاقة الخصم اليومية");
    case Kind::bank:
        return tr2(u"For example, Joint account", u"مثلاً، الحساب المشترك");
    case Kind::code:
        return tr2(u"For example, Alarm code", u"مثلاً، رمز الإنذار");
    case Kind::secret:
        return tr2(u"For example, STRIPE_SECRET_KEY", u"مثلاً، STRIPE_SECRET_KEY");
    case Kind::identity:
        return tr2(u"For example, My passport", u"مثلاً، جواز سفري");
    case Kind::wifi:
        return tr2(u"For example, Home Wi-Fi", u"مثلاً، Wi-Fi المنزل");
    case Kind::ssh:
        return tr2(u"For example, Production server", u"مثلاً، خادم الإنتاج");
    case Kind::crypto:
        return tr2(u"For example, Ledger", u"مثلاً، Ledger");
    case Kind::licence:
        return tr2(u"For example, Final Cut Pro", u"مثلاً، Final Cut Pro");
    case Kind::recovery:
        return tr2(u"For example, Google backup codes", u"مثلاً، رموز Google الاحتياطية");
    case Kind::membership:
        return tr2(u"For example, Emirates Skywards", u"مثلاً، Emirates Skywards");
    case Kind::note:
    case Kind::file:
    case Kind::appData:
        break;
    }
    return tr2(u"Name", u"الاسم");
}

// Names are compared exactly, so "Work" and "work" are both offered, and sorted by character code,
// so capitals come before small letters. Entries with "Work", an empty project, "Home" and "Work"
// again give "Home", "Work".
QStringList EditorSheet::projects(const QList<VaultEntry>& entries)
{
    QStringList out;
    for (const VaultEntry& entry : entries)
        if (entry.record.project && !entry.record.project->isEmpty() && !out.contains(*entry.record.project))
            out.append(*entry.record.project);
    std::sort(out.begin(), out.end());
    return out;
}

EditorSheet* EditorSheet::present(const VaultRecord& record, std::optional<VaultEntry> existing, QWidget* over, Done done)
{
    auto* sheet = new EditorSheet(record, std::move(existing), std::move(done), VaultSession::shared());
    // The qualified call is needed: this class's static present hides the one it inherits.
    sheet->Sheet::present(over);
    return sheet;
}

// The order of initialisation matters. The base gets its heading from `given` before that is moved
// from, and m_heading is worked out from m_record and m_existing, which the class declares ahead
// of it. Declaring m_heading above them would make it read members that are not built yet.
EditorSheet::EditorSheet(VaultRecord given, std::optional<VaultEntry> existing, Done done, VaultSession& session)
    : Sheet(520, headingOf(given, existing.has_value()))
    , m_session(session)
    , m_record(std::move(given))
    , m_existing(std::move(existing))
    , m_done(std::move(done))
    , m_heading(headingOf(m_record, m_existing.has_value()))
{
    QString placeholder = namePlaceholder(m_record.kind);
    // A new item for a place takes its example from its own title: "Router" at home gives "For
    // example, Router at the flat". A place other than home reads as the studio.
    if (m_record.place && !m_existing) {
        const bool home = *m_record.place == VaultRecord::Place::home;
        placeholder = VaultL::t(QStringLiteral("For example, ") + m_record.title + QStringLiteral(" at ")
                + (home ? QStringLiteral("the flat") : QStringLiteral("the studio")),
            QStringLiteral("مثلاً، ") + m_record.title + QStringLiteral(" في ")
                + (home ? QStringLiteral("الشقة") : QStringLiteral("الاستوديو")));
    }
    m_titleField = UI::field(placeholder, false, m_record.title);
    addRow(EditorParts::labelled(tr2(u"Name", u"الاسم"), m_titleField));

    // A login always offers its two-step setup, even when it never had one.
    if (m_record.kind == Kind::login && !m_record.value(VaultOTP::oneTimeCode))
        m_record.fields.append(VaultRecord::Field(VaultOTP::oneTimeCode, QString(), true));

    // The one-time code is appended before this loop so that it gets an input too, and so that the
    // list does not change while it is walked. Each pass adds exactly one entry to m_fields, which
    // keeps both lists the same length and order for saveNow.
    for (const VaultRecord::Field& field : std::as_const(m_record.fields)) {
        // Only the caption is translated. m_fields keeps the stored label, so lookups by label
        // work in either language.
        const QString shown = VaultL::label(field.label);
        const QString hint = field.label == VaultOTP::oneTimeCode
            ? tr2(u"Setup key or otpauth:// link (optional)", u"مفتاح الإعداد أو رابط \u2068otpauth://\u2069 (اختياري)")
            : shown;
        QLineEdit* input = UI::field(hint, field.secret, field.value);
        m_fields.append({field.label, field.secret, input});
        if (field.label == EditorChecks::password)
            addRow(EditorParts::labelled(
                shown, EditorParts::passwordRow(input, [this] { makePassword(); }, [this] { checkPassword(); })));
        else
            addRow(EditorParts::labelled(shown, input));
    }

    m_project = new QComboBox;
    // This comes first because lineEdit() and completer() are null until the box is editable.
    // NoInsert then keeps a typed name from being added to the list on Return.
    m_project->setEditable(true);
    m_project->setInsertPolicy(QComboBox::NoInsert);
    m_project->addItems(projects(m_session.snapshot().entries));
    // Set after addItems, which makes the first project current in an empty box. Without this line
    // an item with no project would open showing, and then save, the first project in the list.
    m_project->setCurrentText(m_record.project.value_or(QString()));
    m_project->lineEdit()->setPlaceholderText(tr2(u"Project (optional)", u"المشروع (اختياري)"));
    m_project->completer()->setCompletionMode(QCompleter::InlineCompletion);
    m_project->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    EditorParts::style(m_project);
    addRow(EditorParts::labelled(tr2(u"Project", u"المشروع"), m_project));

    // For other kinds both statement members stay null, so code that reads them must test
    // m_statementsBox first, as saveNow does.
    if (EditorChecks::hasStatements(m_record.kind)) {
        m_statementsBox = new QCheckBox(tr2(u"Use for statements", u"استخدمه لكشوف الحساب"));
        // Being present is what counts, not the bank's name: statements with an empty bank still
        // open with the box ticked.
        m_statementsBox->setChecked(m_record.statements.has_value());
        const bool login = m_record.kind == Kind::login;
        m_statementsBox->setToolTip(VaultL::t(QStringLiteral("Let Rariv try this ")
                + (login ? QStringLiteral("password") : QStringLiteral("document's number"))
                + QStringLiteral(" to open locked bank statements. Apps never see it."),
            QStringLiteral("دع Rariv يجرّب ") + (login ? QStringLiteral("كلمة المرور هذه") : QStringLiteral("رقم هذه الوثيقة"))
                + QStringLiteral(" لفتح كشوف الحساب المقفلة. لا تراه التطبيقات أبداً.")));
        EditorParts::style(m_statementsBox);
        m_statementsBank = UI::field(tr2(u"Bank or site (optional)", u"البنك أو الموقع (اختياري)"), false,
            m_record.statements ? m_record.statements->bank : QString());
        m_statementsBank->setToolTip(tr2(u"The bank or site its statements come from, so it's tried first",
            u"البنك أو الموقع الذي تأتي منه كشوفه، ليُجرَّب أولاً"));
        QWidget* row = UI::stack({m_statementsBox, m_statementsBank}, 10, false);
        // Index 1 is the bank input, which takes the width the check box leaves. The unchecked
        // cast needs UI::stack to go on using a box layout.
        static_cast<QBoxLayout*>(row->layout())->setStretch(1, 1);
        addRow(EditorParts::labelled(tr2(u"Statements", u"كشوف الحساب"), row));
    }

    m_notes = new QPlainTextEdit;
    EditorParts::style(m_notes);
    // Chosen before the notes are laid out, so they are laid out once.
    if (ShownText::hasLongRun(m_record.notes))
        m_notes->setWordWrapMode(QTextOption::WrapAnywhere);
    m_notes->setPlainText(m_record.notes);
    // The height is fixed, so long notes scroll inside the box and do not push the buttons down.
    m_notes->setFixedHeight(m_record.kind == Kind::note ? 160 : 70);
    addRow(EditorParts::labelled(tr2(u"Notes", u"ملاحظات"), m_notes));

    QNButton* cancel = cancelButton(tr2(u"Cancel", u"إلغاء"));
    QNButton* main = UI::button(m_existing ? tr2(u"Save", u"حفظ") : tr2(u"Lock and save", u"اقفل واحفظ"), true);
    connect(main, &QAbstractButton::clicked, this, &EditorSheet::save);
    addButtons({cancel, main});
    // Return saves, from any one-line input; the notes keep Return for their line breaks.
    main->setDefault(true);

    m_titleField->setFocus();

    // Runs after the field loop because it looks for inputs made there. A kind without one of
    // these labels gets null and is passed over.
    for (const QString& label : {EditorChecks::iban, EditorChecks::cardNumber, EditorChecks::expires}) {
        QLineEdit* watched = input(label);
        if (!watched)
            continue;
        // Only the person's typing reports; the checks' own regrouping does not start another run.
        connect(watched, &QLineEdit::textEdited, this, [this] { checkTyped(false); });
        // Qt sends this on Return and when the input loses focus, so a value still incomplete
        // while typing is judged once the person moves on.
        connect(watched, &QLineEdit::editingFinished, this, [this] { checkTyped(true); });
    }

    m_checkLine = UI::label(QString(), QNType::Role::footnote, QFont::Normal, QN::text2());
    UI::wrap(m_checkLine);
    m_checkLine->hide();
    add(m_checkLine, QNSpace::xs, true);
}

void EditorSheet::addRow(QWidget* row)
{
    add(row, std::nullopt, true);
}

// Compares stored labels, not the captions on screen. It returns null when the record has no such
// field, which the callers here test for.
QLineEdit* EditorSheet::input(const QString& label) const
{
    for (const Input& each : m_fields)
        if (each.label == label)
            return each.input;
    return nullptr;
}

void EditorSheet::checkTyped(bool final)
{
    EditorChecks::Inputs inputs;
    // The first of two equal labels wins, as in input(), so a value is read from the same input
    // that a result is written to.
    for (const Input& each : std::as_const(m_fields))
        if (!inputs.contains(each.label))
            inputs.insert(each.label, each.input->text());
    const EditorChecks::Outcome outcome
        = EditorChecks::run(m_record.kind, inputs, final, QDateTime::currentDateTimeUtc());
    // setText does not send textEdited, so writing a regrouped value here does not call this
    // method again. Results for labels without an input are dropped.
    for (auto it = outcome.set.constBegin(); it != outcome.set.constEnd(); ++it)
        if (QLineEdit* target = input(it.key()))
            target->setText(it.value());
    const QString text = outcome.text();
    m_checkLine->setText(text);
    m_checkLine->setColor(outcome.warning() ? QN::warnText() : QN::okText());
    // An empty outcome hides the line, so a message about an earlier value does not stay beside a
    // newer one.
    m_checkLine->setVisible(!text.isEmpty());
}

void EditorSheet::makePassword()
{
    if (QLineEdit* field = input(EditorChecks::password))
        EditorParts::makePassword(field, this);
}

void EditorSheet::checkPassword()
{
    QLineEdit* field = input(EditorChecks::password);
    // With no password to check, the sheet shows the sentence as its own message and opens
    // nothing.
    if (!field || field->text().isEmpty()) {
        fail(VaultError::server(0, tr2(u"Type or make a password first.", u"اكتب كلمة مرور أو أنشئ واحدة أولاً.")));
        return;
    }
    const QLineEdit* site = input(EditorChecks::website);
    // Checks the text now in the input, saved or not. A new item has no id to pass; a record
    // without a website field passes no site, while an empty website field passes an empty string.
    PasswordCheckSheet::present(field->text(), m_existing ? std::optional<QUuid>(m_existing->id) : std::nullopt,
        site ? std::optional<QString>(site->text()) : std::nullopt, this, m_session);
}

void EditorSheet::save()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    saveNow();
}

QCoro::Task<bool> EditorSheet::saveNow()
{
    // One save at a time: a second press while the first is on its way would store the item twice.
    if (m_saving->busy)
        co_return false;
    // Gathers the raw text only; judging it is left to readBack. The values go in by position
    // without labels, so they must keep the order of m_record.fields.
    EditorChecks::Form form;
    form.name = m_titleField->text();
    for (const Input& each : std::as_const(m_fields))
        form.values.append(each.input->text());
    form.notes = m_notes->toPlainText();
    form.project = m_project->currentText();
    if (m_statementsBox) {
        form.statements = m_statementsBox->isChecked();
        form.statementsBank = m_statementsBank->text();
    }
    EditorChecks::Reading reading = EditorChecks::readBack(m_record, form);
    // A refusal leaves the sheet open with everything typed still in place, and nothing has been
    // sent yet.
    if (!reading.record) {
        fail(VaultError::server(0, reading.refusal));
        co_return false;
    }
    // Takes away the message of an earlier refused or failed press before this attempt starts.
    message()->hide();

    const VaultRecord record = *std::move(reading.record);
    // Worked out before the await: g++ 12 destroys a conditional's temporary twice inside co_await.
    const QString space = m_existing ? m_existing->space : QStringLiteral("vault");
    QCoro::Task<bool> saving
        = EditorParts::saveAndClose(QPointer<Sheet>(this), m_saving, m_session, space, record, m_existing, m_done);
    // A successful save dismisses the sheet before this resumes, and the person may close it
    // sooner, so only locals are used from here on. Reading a member after the await could touch a
    // sheet that is gone.
    const bool saved = co_await std::move(saving);
    co_return saved;
}
