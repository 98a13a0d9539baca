// Saving from the fill card: the two save offers, the form, the save and the way back to the page.
#include "fill/card/FillPill.h"

#include "app/views/InitialTile.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "fill/card/StepBar.h"
#include "text/VaultL.h"
#include "core/logins/VaultSaveLogin.h"
#include "core/records/VaultSavedFrom.h"
#include "core/sites/VaultSites.h"
#include "design/windows/OffScreen.h"
#include "design/controls/QNButton.h"
#include "fill/engine/FillHelper.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <limits>

namespace {

// Empty when there is no page or the page has no host; savePressed tests for that emptiness before
// it falls back to the program's name.
QString hostText(const std::optional<QUrl>& page)
{
    return FillHelper::hostOf(page).value_or(QString());
}

QString saveLoginFor(const QString& where)
{
    return VaultL::t(QStringLiteral("Save a new login for "), QStringLiteral("احفظ حسابًا جديدًا لـ ")) + where
        + VaultL::t(QStringLiteral(" in your Rariv"), QStringLiteral(" في Rariv"));
}

} // namespace

// Builds the form once, with blank words that wordForm fills in, and leaves it hidden at the end
// of the card's column. The boxes and buttons are kept as members because wordForm, savePressed
// and saveHere reach for them later.
void FillPill::buildForm(QVBoxLayout* column)
{
    m_form = new QWidget;
    auto* rows = new QVBoxLayout(m_form);
    rows->setContentsMargins(0, 0, 4, 0);
    rows->setSpacing(6);
    m_userField = UI::field(QString());
    rows->addWidget(m_userField);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(6);
    m_passwordField = UI::field(QString(), true);
    passwordRow->addWidget(m_passwordField, 1);
    m_makePassword = UI::iconButton(QStringLiteral("wand.and.stars"), QString(), [this] { makePassword(); });
    passwordRow->addWidget(m_makePassword);
    rows->addLayout(passwordRow);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    m_cancelSave = UI::button(QString(), false, QNButton::Size::small, [this] { cancelSave(); });
    // The returned task is dropped here. A QCoro task starts at once and runs on without its
    // handle, so saveHere has to catch its own errors and check for itself that the card is still
    // there.
    m_lockAndSave = UI::button(QString(), true, QNButton::Size::small, [this] { saveHere(); });
    buttons->addWidget(m_cancelSave);
    buttons->addWidget(m_lockAndSave);
    rows->addLayout(buttons);
    wordForm();
    // Return saves and Escape cancels while a box of the form has the keyboard.
    for (QLineEdit* box : {m_userField, m_passwordField})
        connect(box, &QLineEdit::returnPressed, this, [this] { saveHere(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_form);
    // The default context would let Escape fire from anywhere in the card's window; this one needs
    // the focus to be in the form or one of its children.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { cancelSave(); });
    m_form->hide();
    column->addWidget(m_form);
}

// The card lives as long as the application, so the form's words are set each time it opens: the
// person may have changed the language since.
void FillPill::wordForm()
{
    m_userField->setPlaceholderText(VaultL::t(QStringLiteral("Email or username"), QStringLiteral("البريد أو اسم المستخدم")));
    m_userField->setToolTip(
        VaultL::t(QStringLiteral("The email or username you sign in with"), QStringLiteral("البريد أو اسم المستخدم الذي تسجّل الدخول به")));
    m_passwordField->setPlaceholderText(VaultL::t(QStringLiteral("Type or paste the password"), QStringLiteral("اكتب كلمة السر أو الصقها")));
    // Named as they read: the words set here follow the language, as the placeholders do.
    m_userField->setAccessibleName(m_userField->placeholderText());
    m_passwordField->setAccessibleName(m_passwordField->placeholderText());
    m_passwordField->setToolTip(VaultL::t(
        QStringLiteral("The password for this login. It's locked on this computer before it's saved."),
        QStringLiteral("كلمة سر هذا الحساب. تُقفل على هذا الحاسوب قبل حفظها.")));
    // One text serves as both tooltip and accessible name, since the button shows an icon and no
    // words.
    const QString make = VaultL::t(QStringLiteral("Make a strong password"), QStringLiteral("اصنع كلمة سر قوية"));
    m_makePassword->setToolTip(make);
    m_makePassword->setAccessibleName(make);
    m_cancelSave->setTitle(VaultL::t(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
    m_cancelSave->setToolTip(VaultL::t(QStringLiteral("Close the save boxes without saving"), QStringLiteral("أغلق خانات الحفظ دون حفظ")));
    m_lockAndSave->setTitle(VaultL::t(QStringLiteral("Lock and save"), QStringLiteral("اقفل واحفظ")));
    m_lockAndSave->setToolTip(VaultL::t(QStringLiteral("Save this login to your Rariv"), QStringLiteral("احفظ هذا الحساب في Rariv")));
}

// Asks isHidden, not isVisible: a child counts as visible only while its window is, so an open
// form in a card not yet on screen would be missed. False before the form is built.
bool FillPill::formShown() const
{
    return m_form && !m_form->isHidden();
}

// Switches the window between refusing and accepting the keyboard. It returns early when nothing
// would change: a card that refuses focus gives refuses = true, so take = false stops here and
// take = true goes on. Does nothing when drawn off screen.
void FillPill::takeKeys(bool take)
{
    if (OffScreen::on())
        return;
    const bool refuses = testAttribute(Qt::WA_WState_Created) && windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
    if (take == !refuses)
        return;
    // Read before the flag changes, because Qt hides a visible window when its window flags are
    // set. Without putting back the frame and showing it again, the card would vanish as the form
    // opens or closes.
    const bool shown = isVisible();
    const QRect frame = geometry();
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, !take);
    setAttribute(Qt::WA_ShowWithoutActivating, !take);
    if (shown) {
        setGeometry(frame);
        // Qualified because FillPill declares its own show with other parameters, which hides the
        // inherited one.
        QWidget::show();
    }
}

void FillPill::showSave(QUrl page, std::optional<RunningApp> app, std::optional<AxElement> field,
    std::optional<QString> window)
{
    reset(page, window);
    m_logins.clear();
    m_overApp = app;
    const QString host = hostText(page);
    auto* tile = new InitialTile(InitialTile::letters(host), std::nullopt, std::nullopt, 28);
    tile->describe(host);
    offerSave(host, tile, field);
}

// The program's version of showSave: there is no page, and m_appTarget is set instead. That member
// is what later sends saveHere and backToPage down their program paths.
void FillPill::showSaveApp(RunningApp app, std::optional<AxElement> field, std::optional<QString> window)
{
    reset(std::nullopt, window);
    m_logins.clear();
    m_appTarget = std::make_pair(app, field);
    m_overApp = app;
    const QString name = app.name().isEmpty() ? VaultL::t(QStringLiteral("this app"), QStringLiteral("هذا التطبيق")) : app.name();
    offerSave(name, new InitialTile(QString(), QStringLiteral("key.horizontal"), std::nullopt, 28), field);
}

void FillPill::offerSave(const QString& name, QWidget* tile, std::optional<AxElement> field)
{
    m_heading->setText(VaultL::t(QStringLiteral("Save a new login"), QStringLiteral("احفظ حسابًا جديدًا")));
    m_detail->setText(VaultL::t(QStringLiteral("Nothing saved for "), QStringLiteral("لا شيء محفوظ لـ ")) + name
        + VaultL::t(QStringLiteral(" yet"), QStringLiteral(" بعد")));
    useLogo(tile, name);
    m_fillButton->setTitle(VaultL::t(QStringLiteral("Save login"), QStringLiteral("احفظ الحساب")));
    m_fillButton->setToolTip(saveLoginFor(name));
    m_primary = Primary::save;
    m_state = State::saveOffer;
    saveTip(std::nullopt);
    place(field);
}

// Turns the card into the form in three stages: find the program, read the user name already typed
// there, then swap the offer's widgets for the form. Each co_await is followed by a check of self,
// since the card may be destroyed while the coroutine waits. With a locked vault it goes to
// unlocking instead.
QCoro::Task<void> FillPill::savePressed()
{
    if (!m_engine.unlocked()) {
        unlockPressed();
        co_return;
    }
    QPointer<FillPill> self(this);
    // A program card's own target comes first, then the program the card was shown over; the
    // frontmost one is asked for when neither is known.
    std::optional<RunningApp> app = m_appTarget ? std::optional<RunningApp>(m_appTarget->first) : m_overApp;
    if (!app) {
        app = co_await m_engine.frontmost();
        if (!self)
            co_return;
    }
    QString prefill;
    if (app) {
        const PageFields::Found found = co_await m_engine.fields().find(app->pid, std::nullopt);
        if (!self)
            co_return;
        if (found.user) {
            const std::optional<QString> text = co_await m_engine.fields().readableText(*found.user);
            if (!self)
                co_return;
            prefill = text.value_or(QString());
        }
    }
    // The host wins, then the program's name, then a general phrase, so the heading never ends in
    // a blank.
    QString name = hostText(m_page);
    if (name.isEmpty() && app)
        name = app->name();
    if (name.isEmpty())
        name = VaultL::t(QStringLiteral("this site"), QStringLiteral("هذا الموقع"));
    // A fade still due from an earlier outcome would take the form away while the person types, so
    // the timer stops and the hold ends.
    m_hideWork.stop();
    m_holdUntil = -std::numeric_limits<double>::infinity();
    m_heading->setText(VaultL::t(QStringLiteral("Save a login for "), QStringLiteral("احفظ حسابًا لـ ")) + name);
    m_detail->setText(VaultL::t(QStringLiteral("Locked on this computer before it's saved"), QStringLiteral("يُقفل على هذا الحاسوب قبل حفظه")));
    m_detail->show();
    m_list->hide();
    m_steps->hide();
    m_fillButton->hide();
    saveTip(std::nullopt);
    wordForm();
    m_userField->setText(prefill);
    m_passwordField->clear();
    m_form->show();
    // From here changeEvent treats a click elsewhere as leaving the form.
    m_editing = true;
    m_state = State::form;
    // A card already on show grows where it stands rather than being placed again, so it doesn't
    // jump away from the pointer.
    if (m_presented || OffScreen::on()) {
        const int h = fittingHeight();
        QRect frame = geometry();
        frame.setHeight(h);
        // The top edge stays; a form that would run off the screen's free area moves up.
        const QScreen* screen = QGuiApplication::screenAt(frame.center());
        // With a free area ending at 1039, a form ending at 1060 is moved up to end at 1033, while
        // one ending at 1039 stays.
        if (screen && frame.bottom() > screen->availableGeometry().bottom())
            frame.moveBottom(screen->availableGeometry().bottom() - 6);
        setGeometry(frame);
        update();
    } else {
        place(m_field);
    }
    // Comes after the new geometry, because takeKeys shows the window again at whatever frame it
    // has now.
    takeKeys(true);
    if (!OffScreen::on()) {
        raise();
        // Accepting focus doesn't bring it: the window must also be activated before the box
        // focused below receives keys.
        activateWindow();
    }
    (prefill.isEmpty() ? m_userField : m_passwordField)->setFocus();
}

// Replaces whatever is in the password box and, if a copy service is set, hands it the same
// password. Does nothing without a generator.
void FillPill::makePassword()
{
    const auto& save = m_engine.services().save;
    if (!save.makePassword)
        return;
    const QString password = save.makePassword();
    m_passwordField->setText(password);
    if (save.copy)
        save.copy(password, VaultL::t(QStringLiteral("New password"), QStringLiteral("كلمة السر الجديدة")));
}

// Safe to call with the form closed or never built. m_editing drops first, so an activation change
// caused by takeKeys finds it false and changeEvent doesn't close the form a second time. Both
// boxes are emptied, so no typed password waits in the hidden form.
void FillPill::closeForm()
{
    m_editing = false;
    if (!m_form || m_form->isHidden())
        return;
    m_form->hide();
    m_userField->setText(QString());
    m_passwordField->setText(QString());
    takeKeys(false);
}

void FillPill::cancelSave()
{
    closeForm();
    backToPage();
}

// Builds a record from the boxes, stores it, then closes the form and returns to the page or
// program. A missing password or a failed store leaves the form open with its text, so the person
// can try again.
QCoro::Task<void> FillPill::saveHere()
{
    // The vault may have locked while the form was open; what was typed is then dropped along with
    // the card.
    if (!m_engine.unlocked()) {
        closeForm();
        forget();
        co_return;
    }
    // Return and the button both lead here, so a second press during a save must not store the
    // login twice.
    if (m_saving)
        co_return;
    // The password is taken exactly as typed, since spaces can belong to it; the user name is
    // trimmed, so " ann " is saved as "ann".
    const QString password = m_passwordField->text();
    const QString user = m_userField->text().trimmed();
    const auto& services = m_engine.services();
    if (password.isEmpty()) {
        if (services.warn)
            services.warn(VaultL::t(QStringLiteral("Type, paste or make the password first."),
                QStringLiteral("اكتب كلمة السر أو الصقها أو اصنعها أولًا.")));
        co_return;
    }
    QString appName = m_appTarget ? m_appTarget->first.name() : (m_overApp ? m_overApp->name() : QString());
    if (appName.isEmpty())
        appName = QStringLiteral("Browser");
    const double now = services.clock.since2001();
    // Decides the kind of record: with a host it is a website login, otherwise it is titled after
    // the program and its Website field stays blank. A program called Notes gives the title
    // "Notes".
    const std::optional<QString> host = m_page ? VaultSites::host(m_page->toString()) : std::nullopt;
    VaultRecord record;
    if (host) {
        record = VaultSaveLogin::record(*host, user, password, appName, now);
    } else {
        const QString name = m_appTarget ? m_appTarget->first.name() : (m_overApp ? m_overApp->name() : QString());
        const QString title = name.isEmpty() ? QStringLiteral("App") : name;
        record = VaultRecord(VaultRecord::Kind::login, title,
            QList<VaultRecord::Field> {{QStringLiteral("Website"), QString()}, {QStringLiteral("Username"), user},
                {QStringLiteral("Password"), password, true}});
        record.savedFrom = VaultSavedFrom(appName, title, now);
    }
    if (!services.save.store)
        co_return;
    // Set after the last early return, so none of those can leave it on. While it is on,
    // changeEvent keeps the form open even if the person clicks away.
    m_saving = true;
    QPointer<FillPill> self(this);
    std::optional<QString> failure;
    try {
        auto storing = services.save.store(record);
        co_await std::move(storing);
    } catch (const std::exception& e) {
        failure = UI::failure(e);
    }
    // Must come before m_saving is touched: the card may be gone by the time the store finishes.
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        if (services.warn)
            services.warn(*failure);
        co_return;
    }
    closeForm();
    if (services.notice)
        services.notice(record.title + VaultL::t(QStringLiteral(" is locked in your Rariv."), QStringLiteral(" مقفل في Rariv.")),
            QStringLiteral("lock.fill"));
    backToPage();
}

// Rebuilds the card from the current logins, so one just saved can appear as an offer; with no
// match, as after a cancel, the save offer returns. The program is brought forward first, because
// the form had taken the keyboard from it.
void FillPill::backToPage()
{
    if (m_overApp)
        m_engine.bringForward(*m_overApp);
    const auto& services = m_engine.services();
    const QList<VaultEntry> own = services.entries ? services.entries() : QList<VaultEntry> {};
    if (m_appTarget) {
        // Copies, not references: the show calls below set up the card anew, and showSaveApp
        // assigns m_appTarget again.
        const auto [app, field] = *m_appTarget;
        const std::optional<QString> window = m_window;
        const QList<VaultEntry> matches = FillHelper::loginsNaming(own, app.name());
        if (!matches.isEmpty())
            showApp(matches, app, field, window);
        else
            showSaveApp(app, field, window);
        return;
    }
    // With neither a program nor a page there is nothing to offer, so the card hides.
    if (!m_page) {
        orderOut();
        return;
    }
    // A page is matched against the incoming logins as well as the person's own; the program path
    // above uses the own ones alone.
    QList<VaultEntry> all = own;
    if (services.incoming)
        all += services.incoming();
    const QUrl page = *m_page;
    const std::optional<QString> window = m_window;
    const std::optional<RunningApp> over = m_overApp;
    const std::optional<AxElement> field = m_field;
    const QList<VaultEntry> matches = FillHelper::loginsFor(all, page);
    if (!matches.isEmpty())
        show(matches, page, field, window, std::nullopt);
    else
        showSave(page, over, field, window);
}

void FillPill::changeEvent(QEvent* event)
{
    // The form closes, and the card goes, when the person clicks away while nothing is saving.
    if (event->type() == QEvent::ActivationChange && m_editing && !m_saving && !isActiveWindow() && !OffScreen::on()) {
        // The form closes first, which empties its boxes and clears m_editing, so a further
        // activation change while the card hides doesn't come back in here.
        closeForm();
        orderOut();
    }
    GlassPopover::changeEvent(event);
}
