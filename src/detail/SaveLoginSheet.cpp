/*
 * Turns four typed values into a new login and stores it. The constructor lays out the form and
 * fills in what the caller knows; reading turns the fields into either a record or a sentence that
 * refuses them, without changing anything. saveNow takes that record to the shared store step, and
 * only a successful store clears the password and closes the sheet. The state in m_saving carries
 * over from one press to the next, so a repeated press can see what the last one did.
 */
#include "detail/SaveLoginSheet.h"

#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "core/logins/VaultSaveLogin.h"
#include "core/sites/VaultSites.h"
#include "text/VaultTime.h"
#include "design/controls/QNButton.h"
#include "detail/EditorChecks.h"
#include "detail/ItemEditorParts.h"
#include "detail/PasswordCheckSheet.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

QString tr2(const char16_t* en, const char16_t* ar)
{
    return VaultL::t(QString::fromUtf16(en), QString::fromUtf16(ar));
}

QString subheading(const QString& site)
{
    // U+2068 and U+2069 isolate the site's text direction, so a left-to-right name inside the
    // Arabic sentence doesn't reorder the words and punctuation around it.
    const QString shown = QChar(0x2068) + site + QChar(0x2069);
    return VaultL::t(QStringLiteral("For ") + shown
            + QStringLiteral(". Type or paste the password: Rariv locks it on this computer."),
        QStringLiteral("لـ ") + shown + QStringLiteral(". اكتب كلمة المرور أو الصقها: يقفلها Rariv على هذا الحاسوب."));
}

} // namespace

QString SaveLoginSheet::suggestedName(const QString& site, bool isApp)
{
    if (isApp)
        return site;
    // Builds a throwaway record just for its title, so the suggestion matches the title that
    // reading gets from the same function for a website. The empty values and the zero date are
    // dropped with it.
    return VaultSaveLogin::record(site, QString(), QString(), QString(), 0).title;
}

SaveLoginSheet* SaveLoginSheet::present(
    const QString& site, bool isApp, const QString& username, const QString& from, QWidget* over)
{
    auto* sheet = new SaveLoginSheet(site, isApp, username, from, VaultSession::shared());
    // The base class has to be named: the static present of this class hides the one inherited
    // from Sheet.
    sheet->Sheet::present(over);
    return sheet;
}

SaveLoginSheet::SaveLoginSheet(
    const QString& site, bool isApp, const QString& username, const QString& from, VaultSession& session)
    : Sheet(640, tr2(u"Save a new login", u"احفظ تسجيل دخول جديداً"), subheading(site))
    , m_session(session)
    , m_isApp(isApp)
    , m_from(from)
{
    m_passwordField = UI::field(tr2(u"Type or paste the password", u"اكتب كلمة المرور أو الصقها"), true);
    m_siteField = UI::field(isApp ? tr2(u"The app", u"التطبيق") : tr2(u"The website", u"الموقع"), false, site);
    m_siteField->setToolTip(
        isApp ? tr2(u"The app this login is for", u"التطبيق الذي يخصه تسجيل الدخول هذا")
              : tr2(u"The website this login is for", u"الموقع الذي يخصه تسجيل الدخول هذا"));
    m_nameField = UI::field(tr2(u"For example, Work email", u"مثلاً، بريد العمل"), false, suggestedName(site, isApp));
    m_nameField->setToolTip(tr2(u"The name it has in your Rariv", u"اسمه في Rariv الخاص بك"));
    m_userField = UI::field(tr2(u"Email or username", u"البريد الإلكتروني أو اسم المستخدم"), false, username);
    m_userField->setToolTip(
        tr2(u"The email or username you sign in with", u"البريد الإلكتروني أو اسم المستخدم الذي تسجّل الدخول به"));
    m_passwordField->setToolTip(tr2(u"The password for this login", u"كلمة المرور لتسجيل الدخول هذا"));

    QWidget* passwordRow = EditorParts::passwordRow(
        m_passwordField, [this] { makePassword(); }, [this] { checkPassword(); });

    const QList<std::pair<QString, QWidget*>> controls {
        {tr2(u"Website or app", u"الموقع أو التطبيق"), m_siteField},
        {tr2(u"Name", u"الاسم"), m_nameField},
        {VaultL::label(QStringLiteral("Username")), m_userField},
        {VaultL::label(QStringLiteral("Password")), passwordRow},
    };
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(int(QNSpace::l));
    layout->setVerticalSpacing(6);
    const int column = int((sheetWidth() - 48 - QNSpace::l) / 2);
    for (int i = 0; i < controls.size(); ++i) {
        // Two items to a line, and two grid rows to a line: items 0 and 1 have captions in row 0
        // and controls in row 1, items 2 and 3 have captions in row 2 and controls in row 3.
        const int line = (i / 2) * 2;
        layout->addWidget(EditorParts::caption(controls[i].first), line, i % 2);
        // Controls hang from the top of their row, so the first row's extra height is room below it.
        layout->addWidget(controls[i].second, line + 1, i % 2, Qt::AlignTop);
    }
    // Equal minimum widths with equal stretch keep the two columns the same width, whatever their
    // controls ask for.
    layout->setColumnMinimumWidth(0, column);
    layout->setColumnMinimumWidth(1, column);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    // Ten points below the first row of controls.
    layout->setRowMinimumHeight(1, m_siteField->height() + 10);
    add(grid, std::nullopt, true);

    QNButton* cancel = cancelButton(tr2(u"Cancel", u"إلغاء"));
    cancel->setToolTip(tr2(u"Close without saving", u"أغلق دون حفظ"));
    QNButton* main = UI::button(tr2(u"Lock and save", u"اقفل واحفظ"), true);
    main->setToolTip(tr2(u"Save this login to your Rariv", u"احفظ تسجيل الدخول هذا في Rariv الخاص بك"));
    connect(main, &QAbstractButton::clicked, this, &SaveLoginSheet::save);
    addButtons({cancel, main});
    main->setDefault(true);

    (username.isEmpty() ? m_userField : m_passwordField)->setFocus();
}

void SaveLoginSheet::makePassword()
{
    EditorParts::makePassword(m_passwordField, this);
}

void SaveLoginSheet::checkPassword()
{
    const QString password = m_passwordField->text();
    if (password.isEmpty()) {
        // Status 0 marks no server answer here; the error only carries the sentence to fail(),
        // which takes errors. saveNow does the same with a refusal.
        fail(VaultError::server(0, tr2(u"Type or make a password first.", u"اكتب كلمة مرور أو أنشئ واحدة أولاً.")));
        return;
    }
    // Nothing is excluded, because this login isn't an item of the vault yet. An app passes no
    // site, so the website exception to reuse doesn't apply to it.
    PasswordCheckSheet::present(
        password, std::nullopt, m_isApp ? std::nullopt : std::optional<QString>(m_siteField->text()), this, m_session);
}

EditorChecks::Reading SaveLoginSheet::reading(double at) const
{
    // The password exactly as typed; a space at either end can be part of it.
    const QString password = m_passwordField->text();
    const QString username = m_userField->text().trimmed();
    const QString site = m_siteField->text().trimmed();
    const QString name = EditorChecks::trimKeepingBreaks(m_nameField->text());
    // The password is asked for before the site, so a form lacking both names the password. A
    // refusal comes with no record, which is what saveNow tests.
    if (password.isEmpty())
        return {std::nullopt, tr2(u"Type or paste the password first.", u"اكتب كلمة المرور أو الصقها أولاً.")};
    if (site.isEmpty())
        return {std::nullopt, tr2(u"Say which website or app it's for.", u"حدّد الموقع أو التطبيق الذي يخصه.")};

    // No host means an app, or a website text from which host() could get none. Both take the
    // hand-built record below, so an odd website entry is still saved instead of being refused.
    const std::optional<QString> host = m_isApp ? std::nullopt : VaultSites::host(site);
    VaultRecord record;
    if (!host) {
        // The typed text becomes the title and Website stays empty, as there is no host to put
        // there. The text is also kept in savedFrom, so it survives if the title is replaced by
        // the name below.
        record = VaultRecord(VaultRecord::Kind::login, site,
            QList<VaultRecord::Field> {VaultRecord::Field(QStringLiteral("Website"), QString()),
                VaultRecord::Field(QStringLiteral("Username"), username),
                VaultRecord::Field(QStringLiteral("Password"), password, true)},
            QString(), std::nullopt);
        record.savedFrom = VaultSavedFrom(m_from, site, at);
    } else {
        record = VaultSaveLogin::record(*host, username, password, m_from, at);
    }
    // An emptied name field leaves the title the record was built with.
    if (!name.isEmpty())
        record.title = name;
    return {std::move(record), QString()};
}

// The task is dropped on purpose-free terms: a QCoro task starts at once and runs on without its
// handle, and saveNow reports its own failures.
void SaveLoginSheet::save()
{
    saveNow();
}

QCoro::Task<bool> SaveLoginSheet::saveNow()
{
    // A second press during a running save ends here, so it can't store the login twice.
    if (m_saving->busy)
        co_return false;
    EditorChecks::Reading read = reading(VaultTime::now());
    if (!read.record) {
        fail(VaultError::server(0, read.refusal));
        co_return false;
    }
    message()->hide();
    // The sheet can be closed while the store is awaited, so everything needed afterwards is held
    // outside it: guarded pointers to the sheet and its parent, and a local copy of the record.
    QPointer<SaveLoginSheet> self(this);
    QPointer<QWidget> parent = parentWidget();
    const VaultRecord record = *std::move(read.record);
    // Never an existing login: each save adds one new item.
    if (!co_await EditorParts::store(QPointer<Sheet>(this), m_saving, m_session, QStringLiteral("vault"), record, std::nullopt))
        co_return false;
    if (self) {
        // The typed password is removed from the field before the sheet goes.
        self->m_passwordField->clear();
        self->dismiss();
    }
    // Shown even if the sheet was closed in the meantime, because the login was stored.
    EditorParts::savedToast(record.title, parent);
    co_return true;
}
