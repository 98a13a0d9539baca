/*
 * Shows the small card beside a sign-in field that offers logins, asks for an unlock or follows a
 * sign-in, and passes the person's presses on to the engine. Each show function first calls reset,
 * then sets its texts, buttons and m_state, and ends in place, which measures the card and puts it
 * beside the field. Placing may wait for answers about the field, so m_placing numbers the
 * attempts and an outdated one gives up; m_fading does the same for the fade. Hiding goes through
 * orderOut, which also ends a placement under way, while forget drops the logins as well.
 */
#include "fill/card/FillPill.h"

#include "app/views/InitialTile.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "platform/SeamSlots.h"
#include "text/ShownText.h"
#include "text/VaultL.h"
#include "core/logins/VaultOTP.h"
#include "core/sites/VaultSites.h"
#include "design/windows/OffScreen.h"
#include "design/controls/QNButton.h"
#include "design/motion/QNMotion.h"
#include "fill/card/FillChoiceRow.h"
#include "fill/card/StepBar.h"
#include "fill/engine/FillHelper.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace {

// Earlier than any time the clock can give, so a hold set to it has already ended.
constexpr double distantPast = -std::numeric_limits<double>::infinity();

QString username(const VaultEntry& entry)
{
    return entry.record.value(QStringLiteral("Username")).value_or(QString());
}

QString hostOf(const std::optional<QUrl>& page)
{
    return FillHelper::hostOf(page).value_or(QString());
}

// A name or address inside an Arabic sentence keeps its own direction.
QString inLine(const QString& text)
{
    // Names and hosts come from outside: a glance of them.
    const QString shown = ShownText::bounded(text, ShownText::glance);
    // In Arabic the text stands between a first-strong isolate and its closing mark, so a Latin
    // name can't reorder the words around it.
    return VaultL::isArabic() ? QChar(0x2068) + shown + QChar(0x2069) : shown;
}

// The names of a login's page and of the page that frames it: their hosts and, where the two share
// a host, what tells them apart (the port, else the scheme), so that the sentence never reads
// "localhost inside a page of localhost".
std::pair<QString, QString> framedNames(const QUrl& page, const QUrl& outer)
{
    QString inner = hostOf(page);
    QString around = hostOf(outer);
    if (inner != around)
        return {inner, around};
    // A port is added only when the address writes one: "localhost:3000" but plain "localhost"
    // without it.
    const auto withPort = [](const QUrl& url, const QString& host) {
        return url.port() < 0 ? host : host + u':' + QString::number(url.port());
    };
    if (page.scheme() == outer.scheme())
        return {withPort(page, inner), withPort(outer, around)};
    return {page.scheme() + QStringLiteral("://") + withPort(page, inner),
        outer.scheme() + QStringLiteral("://") + withPort(outer, around)};
}

InitialTile* siteTile(const QString& host, qreal side)
{
    const auto& logo = FillPill::logos().site;
    // The slot may be empty, and a filled one may have no picture for this host; either way the
    // tile shows the host's letters.
    const std::optional<QPixmap> picture = logo ? logo(host, side) : std::nullopt;
    auto* tile = picture ? new InitialTile(QString(), std::nullopt, picture, side, true)
                         : new InitialTile(InitialTile::letters(host), std::nullopt, std::nullopt, side);
    tile->describe(host);
    return tile;
}

InitialTile* symbolTile(const QString& symbol, qreal side)
{
    return new InitialTile(QString(), symbol, std::nullopt, side);
}

} // namespace

// The card keeps only a reference to the engine, so the engine must outlive it.
FillPill::FillPill(FillHelper& engine)
    : GlassPopover(QNRadius::card, false)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("fillCard"));
    auto* column = new QVBoxLayout(glass());
    column->setContentsMargins(12, 10, 8, 10);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_logoBox = new QWidget;
    m_logoBox->setFixedSize(28, 28);
    m_logoLayout = new QHBoxLayout(m_logoBox);
    m_logoLayout->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_logoBox, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_heading = UI::label({}, QNType::Role::body, QFont::DemiBold, QN::text());
    m_detail = UI::label({}, QNType::Role::caption, QFont::Normal, QN::text2());
    for (WrapLabel* label : {m_heading, m_detail}) {
        label->setTextFormat(Qt::PlainText);
        // With the width ignored, a long name can't push the card wider than it is; the label
        // takes the room that is left.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    top->addLayout(texts, 1);
    m_saveButton = UI::iconButton(QStringLiteral("plus"),
        VaultL::t(QStringLiteral("Save a new login"), QStringLiteral("احفظ حسابًا جديدًا")),
        [this] {
            if (m_engine.seams().openSaveForm)
                m_engine.seams().openSaveForm();
        });
    m_fillButton = UI::button(VaultL::t(QStringLiteral("Sign in"), QStringLiteral("سجّل الدخول")), true,
        QNButton::Size::small, [this] {
            // One button serves three purposes. m_primary is read at the press, so whoever changes
            // the button's title must set m_primary to match.
            if (m_primary == Primary::unlock)
                unlockPressed();
            else if (m_primary == Primary::save)
                savePressed();
            else
                fillPressed();
        });
    m_closeButton = UI::iconButton(QStringLiteral("xmark"),
        VaultL::t(QStringLiteral("Not now: hide the fill card"), QStringLiteral("ليس الآن: أخفِ بطاقة الملء")),
        [this] { notNow(); });
    for (QWidget* button : {static_cast<QWidget*>(m_saveButton), static_cast<QWidget*>(m_fillButton),
             static_cast<QWidget*>(m_closeButton)}) {
        // A press must not move the keyboard focus onto a button of the card.
        button->setFocusPolicy(Qt::NoFocus);
        top->addWidget(button, 0, Qt::AlignVCenter);
    }
    column->addLayout(top);

    m_steps = new StepBar;
    m_steps->hide();
    column->addWidget(m_steps);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);
    m_list->hide();
    column->addWidget(m_list);
    buildForm(column);

    m_hideWork.setSingleShot(true);
    m_hideWork.setInterval(doneFadeMs);
    connect(&m_hideWork, &QTimer::timeout, this, &FillPill::fadeAway);
    hide();
}

FillPill::~FillPill() = default;

double FillPill::now() const
{
    return m_engine.now();
}

QString FillPill::heading() const
{
    return m_heading->text();
}

QString FillPill::detail() const
{
    // isVisible is false for every child while the card itself is hidden; isHidden looks at the
    // label's own flag, so the text can be read before the card is on screen.
    return m_detail->isVisible() || !m_detail->isHidden() ? m_detail->text() : QString();
}

QList<FillChoiceRow*> FillPill::rows() const
{
    QList<FillChoiceRow*> out;
    // The "more" label lies in the same layout, and the cast passes over it.
    for (int i = 0; i < m_listLayout->count(); ++i)
        if (auto* row = qobject_cast<FillChoiceRow*>(m_listLayout->itemAt(i)->widget()))
            out.append(row);
    return out;
}

QString FillPill::moreText() const
{
    return m_more ? m_more->text() : QString();
}

bool FillPill::stepsShown() const
{
    return !m_steps->isHidden();
}

QString FillPill::logoLabel() const
{
    QWidget* tile = m_logoLayout->count() ? m_logoLayout->itemAt(0)->widget() : nullptr;
    return tile ? tile->accessibleName() : QString();
}

bool FillPill::isActive() const
{
    // Walks up the parents, so a dialog opened from the card counts as the card being active.
    for (const QWidget* window = QApplication::activeWindow(); window; window = window->parentWidget()) {
        if (window == this)
            return true;
    }
    return false;
}

bool FillPill::holding() const
{
    return m_holdUntil > now();
}

// Brings the card back to a blank offer before a new state is set. The page and window come by
// value because showProgress passes the card's own members. Fields cleared here, such as
// m_framedBy, m_appTarget and m_lockedField, must be set after this call. m_logins and m_field
// stay: the first is for the caller to replace, the second is the field to fall back on when
// placing.
void FillPill::reset(std::optional<QUrl> page, std::optional<QString> window)
{
    closeForm();
    m_hideWork.stop();
    // A fade still running finds its number outdated when it finishes and no longer hides the
    // card, which is opaque again from the next line.
    ++m_fading;
    setWindowOpacity(1);
    m_inProgress = false;
    m_overApp.reset();
    m_framedBy.reset();
    m_holdUntil = distantPast;
    m_page = std::move(page);
    m_window = std::move(window);
    m_appTarget.reset();
    m_lockedField.reset();
    m_steps->hide();
    m_list->hide();
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* view = item->widget()) {
            // A row may be the one whose click got here: it goes once the click is done.
            view->hide();
            view->deleteLater();
        }
        delete item;
    }
    // The label was among the views just sent for deletion, so the pointer must not outlive them.
    m_more = nullptr;
    m_fillButton->show();
    m_fillButton->setEnabled(true);
    m_closeButton->show();
    m_closeButton->setToolTip(
        VaultL::t(QStringLiteral("Not now: hide the fill card"), QStringLiteral("ليس الآن: أخفِ بطاقة الملء")));
    m_detail->show();
    m_primary = Primary::fill;
}

// One set of slots shared by all cards. They start empty, so each use checks the slot before
// calling it.
FillPill::Logos& FillPill::logos()
{
    static Logos filled;
    return filled;
}

void FillPill::useLogo(QWidget* tile, const QString& name)
{
    while (QLayoutItem* item = m_logoLayout->takeAt(0)) {
        if (QWidget* view = item->widget()) {
            // A row may be the one whose click got here: it goes once the click is done.
            view->hide();
            view->deleteLater();
        }
        delete item;
    }
    tile->setParent(m_logoBox);
    tile->setFixedSize(28, 28);
    tile->setToolTip(name);
    tile->setAccessibleName(name);
    m_logoLayout->addWidget(tile);
}

void FillPill::saveTip(const std::optional<QString>& tip)
{
    // Saving from the card comes with its own feature; until then the button stays hidden.
    const bool shown = tip && bool(m_engine.seams().openSaveForm);
    m_saveButton->setVisible(shown);
    m_saveButton->setToolTip(shown ? *tip : QString());
    m_saveButton->setAccessibleName(shown ? *tip : QString());
}

// Offers a page's logins, with doubles merged. offer already places the card once; for a framed
// page the longer text needs more height, so it is placed again, and the second placement makes
// the first give up.
void FillPill::show(QList<VaultEntry> entries, QUrl page, std::optional<AxElement> field,
    std::optional<QString> window, std::optional<RunningApp> app, std::optional<QUrl> framedBy)
{
    reset(page, window);
    m_overApp = app;
    m_logins = oneEach(entries);
    const QString host = hostOf(page);
    useLogo(siteTile(host, 28), host);
    offer(host, field);
    m_framedBy = framedBy;
    if (framedBy) {
        const auto [inner, outer] = framedNames(page, *framedBy);
        m_detail->setText(VaultL::t(QStringLiteral("Filling ") + inner + QStringLiteral(" inside a page of ") + outer,
            QStringLiteral("ملء ") + inLine(inner) + QStringLiteral(" داخل صفحة من ") + inLine(outer)));
        // Sized again for the longer text, on as many lines as it takes.
        place(field);
    }
}

// Offers logins for an app's window. No page is set, so fill goes to the app and the button says
// "Fill", never "Sign in". The logins are taken as they come, without merging doubles.
void FillPill::showApp(
    QList<VaultEntry> entries, RunningApp app, std::optional<AxElement> field, std::optional<QString> window)
{
    reset(std::nullopt, window);
    m_logins = entries;
    m_appTarget = std::make_pair(app, field);
    m_overApp = app;
    const QString name = app.name().isEmpty() ? VaultL::t(QStringLiteral("this app"), QStringLiteral("هذا التطبيق"))
                                              : app.name();
    useLogo(symbolTile(QStringLiteral("key.horizontal"), 28), name);
    offer(name, field);
}

void FillPill::offer(const QString& where, std::optional<AxElement> field)
{
    m_detail->setText(where);
    // A single login is offered by name with the button; otherwise the button goes and the rows
    // are the way to fill. The state must be set before place, which carries it over.
    if (m_logins.size() == 1) {
        const QString user = username(m_logins.first());
        m_heading->setText(ShownText::bounded(user.isEmpty() ? m_logins.first().record.title : user, ShownText::glance));
        m_state = State::offer;
        setPrimary();
    } else {
        m_heading->setText(VaultL::t(QStringLiteral("Choose an account"), QStringLiteral("اختر حسابًا")));
        m_fillButton->hide();
        m_state = State::choices;
        listChoices();
    }
    saveTip(VaultL::t(QStringLiteral("Save a new login for ") + where, QStringLiteral("احفظ حسابًا جديدًا لـ ") + inLine(where)));
    place(field);
}

// Words for the main button. An app gets the password tip whatever the other values are. On a page
// a one-time code decides the tip before signing in does, so the title can be "Sign in" while the
// tip tells about the code.
FillPill::Words FillPill::primaryWords(const VaultEntry& first, bool signsIn, bool onPage)
{
    const bool hasCode = VaultOTP::of(first.record).has_value();
    const bool signs = signsIn && onPage;
    Words words;
    words.title = signs ? VaultL::t(QStringLiteral("Sign in"), QStringLiteral("سجّل الدخول"))
                        : VaultL::t(QStringLiteral("Fill"), QStringLiteral("املأ"));
    if (!onPage)
        words.tip = VaultL::t(QStringLiteral("Type the password into the box"), QStringLiteral("اكتب كلمة السر في المربع"));
    else if (hasCode)
        words.tip = VaultL::t(QStringLiteral("Fill, then copy the one-time code after sign-in"),
            QStringLiteral("املأ، ثم انسخ رمز المرة الواحدة بعد تسجيل الدخول"));
    else if (signs)
        words.tip = VaultL::t(QStringLiteral("Fill and sign in"), QStringLiteral("املأ وسجّل الدخول"));
    else
        words.tip = VaultL::t(QStringLiteral("Fill the username and password"),
            QStringLiteral("املأ اسم المستخدم وكلمة السر"));
    return words;
}

void FillPill::setPrimary()
{
    // Reads the first login, so m_logins must not be empty here.
    const Words words = primaryWords(m_logins.first(), m_engine.signsIn(), m_page.has_value());
    m_fillButton->setTitle(words.title);
    m_fillButton->setToolTip(words.tip);
    m_fillButton->setAccessibleDescription(words.tip);
    m_primary = Primary::fill;
}

// Keeps the first of the logins with the same user name and password, ignoring case and outer
// spaces in the name. "Ann " and "ann" with one password make one entry; with two passwords both
// stay. Logins without a user name are all kept, since nothing shows that they are the same
// account.
QList<VaultEntry> FillPill::oneEach(const QList<VaultEntry>& entries)
{
    QList<VaultEntry> kept;
    QSet<QString> seen;
    for (const VaultEntry& entry : entries) {
        const QString user = username(entry).trimmed().toLower();
        if (user.isEmpty()) {
            kept.append(entry);
            continue;
        }
        // The null character keeps the two parts apart: "ab" with "c" and "a" with "bc" would
        // otherwise give one key.
        const QString key = user + QChar(0) + entry.record.value(QStringLiteral("Password")).value_or(QString());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(entry);
    }
    return kept;
}

// The second line of a row, given only where another row shown has the same user name. It is the
// website's host, else the title without the user name in brackets: "Shop (ann)" for "ann" becomes
// "Shop". If that is empty or just the user name again, there is no line.
std::optional<QString> FillPill::choiceDetail(const QList<VaultEntry>& shown, const VaultEntry& entry,
    const QString& user)
{
    const QString u = user.toLower();
    if (u.isEmpty())
        return std::nullopt;
    int alike = 0;
    // Only rows that will be shown are counted, and the entry itself is one of them; that is why
    // fewer than two means it stands alone.
    for (const VaultEntry& other : shown.mid(0, mostRows))
        alike += username(other).toLower() == u ? 1 : 0;
    if (alike < 2)
        return std::nullopt;
    const QString host = VaultSites::host(entry.record.value(QStringLiteral("Website")).value_or(QString())).value_or(QString());
    if (!host.isEmpty())
        return host;
    QString title = entry.record.title;
    title.remove(QStringLiteral("(") + user + QStringLiteral(")"), Qt::CaseInsensitive);
    title = title.trimmed();
    if (!title.isEmpty() && title.compare(user, Qt::CaseInsensitive) != 0)
        return title;
    return std::nullopt;
}

void FillPill::listChoices()
{
    const int count = int(std::min<qsizetype>(m_logins.size(), mostRows));
    for (int i = 0; i < count; ++i) {
        const VaultEntry& entry = m_logins.at(i);
        const QString user = username(entry);
        const QString title = user.isEmpty() ? entry.record.title : user;
        const auto& logo = logos().login;
        auto* image = InitialTile::forRecord(entry.record, 22, logo ? logo(entry.record, 22) : std::nullopt);
        // The row keeps its index into m_logins and a guarded pointer, so a click after the card
        // is gone does nothing. The first row is highlighted as the default.
        auto* row = new FillChoiceRow(title, choiceDetail(m_logins, entry, user), image, i == 0,
            [card = QPointer<FillPill>(this), i] {
                if (card)
                    card->fill(i);
            });
        m_listLayout->addWidget(row);
    }
    if (m_logins.size() > mostRows) {
        // The logins without a row are only counted: two above mostRows read as "2 more".
        const qint64 beyond = m_logins.size() - mostRows;
        const QString n = QString::number(beyond);
        m_more = UI::label(VaultL::t(n + QStringLiteral(" more in Quenor Rariv"), n + QStringLiteral(" أخرى في Quenor Rariv")),
            QNType::Role::caption, QFont::Normal, QN::text2());
        m_listLayout->addWidget(m_more);
    }
    m_list->show();
}

void FillPill::fillPressed()
{
    fill(0);
}

// Hands a login to the engine, for the app if one is set, else for the page. The vault may have
// been locked since the card was shown; then the logins are dropped and the card is hidden. An
// index out of range does nothing, and so does an app without a known field.
void FillPill::fill(int index)
{
    if (!m_engine.unlocked()) {
        forget();
        return;
    }
    if (index < 0 || index >= m_logins.size())
        return;
    // A copy, because what the engine does next may show another state and replace m_logins.
    const VaultEntry entry = m_logins.at(index);
    if (m_appTarget) {
        if (m_appTarget->second) {
            // The task runs on by itself.
            auto running = m_engine.fillApp(entry, m_appTarget->first, *m_appTarget->second);
        }
        return;
    }
    if (m_page) {
        auto running = m_engine.fill(entry, *m_page);
    }
}

void FillPill::showLocked(QUrl page, std::optional<AxElement> field, std::optional<QString> window, bool touch)
{
    reset(page, window);
    // No logins are held while the card asks for an unlock, so isShowing answers false for this
    // state.
    m_logins.clear();
    // Set after reset, which clears it; unlockPressed passes it on so that filling can go on in
    // the same field.
    m_lockedField = field;
    if (touch) {
        m_heading->setText(VaultL::t(QStringLiteral("Fingerprint to fill"), QStringLiteral("البصمة للملء")));
        useLogo(symbolTile(QStringLiteral("touchid"), 28), VaultL::t(QStringLiteral("Fingerprint"), QStringLiteral("البصمة")));
        m_fillButton->setTitle(VaultL::t(QStringLiteral("Unlock and fill"), QStringLiteral("افتح القفل واملأ")));
        m_fillButton->setToolTip(VaultL::t(
            QStringLiteral("Unlock your Rariv with your fingerprint or your computer's password and fill here"),
            QStringLiteral("افتح قفل Rariv ببصمتك أو كلمة مرور حاسوبك واملأ هنا")));
    } else {
        m_heading->setText(VaultL::t(QStringLiteral("Your Rariv is locked"), QStringLiteral("خزنة Rariv مقفلة")));
        useLogo(
            symbolTile(QStringLiteral("lock.fill"), 28), VaultL::t(QStringLiteral("Locked"), QStringLiteral("مقفلة")));
        m_fillButton->setTitle(VaultL::t(QStringLiteral("Unlock"), QStringLiteral("افتح القفل")));
        m_fillButton->setToolTip(
            VaultL::t(QStringLiteral("Open Quenor Rariv to unlock it"), QStringLiteral("افتح Quenor Rariv لفتح قفلها")));
    }
    m_detail->setText(hostOf(page));
    m_primary = Primary::unlock;
    m_state = State::locked;
    saveTip(std::nullopt);
    place(field);
}

void FillPill::unlockPressed()
{
    // orderOut hides the card but leaves m_page and m_lockedField, which the next lines need;
    // forget would clear the field.
    orderOut();
    const auto& seams = m_engine.seams();
    if (m_page && seams.unlockAndFill) {
        seams.unlockAndFill(*m_page, m_lockedField);
        return;
    }
    if (m_engine.services().showMain)
        m_engine.services().showMain();
}

// Shows a sign-in at `step` out of `of`. Below `of` it is still running: 1 of 2 waits for the
// password screen, 2 of 2 reads as filled. The page and window are kept through the reset.
void FillPill::showProgress(QString user, QString site, int step, int of, std::optional<AxElement> near)
{
    reset(m_page, m_window);
    const bool running = step < of;
    if (running) {
        m_heading->setText(VaultL::t(QStringLiteral("Signing in as "), QStringLiteral("يسجّل الدخول باسم ")) + inLine(user));
        m_detail->setText(inLine(site)
            + VaultL::t(QStringLiteral(" · waiting for the password screen"), QStringLiteral("، بانتظار شاشة كلمة السر")));
        useLogo(siteTile(site, 28), site);
    } else {
        m_heading->setText(VaultL::t(QStringLiteral("Password filled"), QStringLiteral("مُلئت كلمة السر")));
        m_detail->setText(VaultL::t(QStringLiteral("Signing in as "), QStringLiteral("يسجّل الدخول باسم ")) + inLine(user));
        useLogo(symbolTile(QStringLiteral("checkmark"), 28), site);
    }
    m_fillButton->hide();
    saveTip(std::nullopt);
    m_steps->show(step, of);
    // A sign-in of one step has nothing to count, so its bar is hidden again.
    m_steps->setVisible(of >= 2);
    m_inProgress = running;
    m_state = running ? State::progress : State::done;
    // The tip follows what notNow does: while running the button cancels the sign-in, afterwards
    // it only hides the card.
    m_closeButton->setToolTip(running ? VaultL::t(QStringLiteral("Stop signing in"), QStringLiteral("أوقف تسجيل الدخول"))
                                      : VaultL::t(QStringLiteral("Hide the card"), QStringLiteral("أخفِ البطاقة")));
    // Set after reset, which ends any hold. Until this time holding() answers true.
    m_holdUntil = now() + (running ? runningHold : doneHold);
    place(near);
}

// Passing the same number as step and total gives the finished look of showProgress; the texts are
// then replaced by what really happened.
void FillPill::showDone(QString user, QString site, bool signedIn, int steps, std::optional<AxElement> near)
{
    showProgress(user, site, steps, steps, near);
    m_heading->setText(signedIn ? VaultL::t(QStringLiteral("Signed in"), QStringLiteral("تم تسجيل الدخول"))
                                : VaultL::t(QStringLiteral("Password filled"), QStringLiteral("مُلئت كلمة السر")));
    if (signedIn)
        m_detail->setText(VaultL::t(QStringLiteral("As "), QStringLiteral("باسم ")) + inLine(user) + VaultL::dot() + inLine(site));
    else
        m_detail->setText(inLine(user)
            + VaultL::t(QStringLiteral(" · press Return to sign in"), QStringLiteral("، اضغط Return لتسجيل الدخول")));
    // Started only now, since the reset inside showProgress stops this timer. When it runs out the
    // card fades.
    m_hideWork.start();
    // The texts changed after placing: the height follows them.
    if (OffScreen::on())
        place(near);
}

void FillPill::endProgress()
{
    m_holdUntil = distantPast;
    m_inProgress = false;
    m_steps->hide();
    orderOut();
}

// Drops the logins, and with them their passwords, and everything a later press could act on
// before hiding the card.
void FillPill::forget()
{
    closeForm();
    m_logins.clear();
    m_appTarget.reset();
    m_lockedField.reset();
    m_holdUntil = distantPast;
    m_hideWork.stop();
    orderOut();
}

void FillPill::orderOut()
{
    closeForm();
    // A placement still waiting for its answers is outdated by this, so it can't bring the hidden
    // card back.
    ++m_placing;
    m_presented = false;
    m_state = State::hidden;
    hide();
}

// Goes by the page and logins held, not by m_state. Sites are compared rather than full addresses,
// so another page of the same site still counts. An app's card never matches.
bool FillPill::isShowing(const QUrl& page) const
{
    if (!m_page || m_logins.isEmpty() || m_appTarget)
        return false;
    return FillHelper::siteOf(m_page) == FillHelper::siteOf(page);
}

void FillPill::notNow()
{
    m_hideWork.stop();
    m_holdUntil = distantPast;
    // Asked first because a running sign-in usually has a page too, and a press must then stop it
    // instead of dismissing the page.
    if (m_inProgress) {
        // Cleared before the engine is told, so that anything it calls back sees no sign-in
        // running.
        m_inProgress = false;
        m_engine.cancelSignIn();
        orderOut();
    } else if (m_page) {
        m_engine.dismiss(*m_page, m_window);
    } else if (m_appTarget) {
        m_engine.dismissApp(m_appTarget->first, m_window);
    } else {
        orderOut();
    }
}

int FillPill::fittingHeight()
{
    // Views shown and hidden by the state change leave cached sizes behind.
    // The window's own layout keeps the last state's height as its least height until it runs again.
    m_list->layout()->invalidate();
    glass()->layout()->invalidate();
    glass()->layout()->activate();
    layout()->invalidate();
    layout()->activate();
    // The labels wrap, so the height depends on the card's width. A layout without such a height
    // gives no positive number and the size hint is used instead; minHeight is the floor in both
    // cases.
    const int height = glass()->layout()->totalHeightForWidth(cardWidth);
    return std::max(minHeight, height > 0 ? height : glass()->sizeHint().height());
}

// Measures the card and shows it in one of three ways: at a fixed spot off screen, at the demo's
// point, or beside the field once its position is known. Call it after the texts and m_state are
// set, since both are read here.
void FillPill::place(std::optional<AxElement> near)
{
    const State shown = m_state;
    const int height = fittingHeight();
    if (OffScreen::on()) {
        // The bottom edge stays at 394 whatever the height: a card 100 high starts at 294.
        present(QRect(200, 400 - height - 6, cardWidth, height));
        m_state = shown;
        return;
    }
    if (m_demoAt) {
        // A placement beside a field that is still waiting must not move the card away from the
        // demo's point.
        ++m_placing;
        present(QRect(*m_demoAt, QSize(cardWidth, height)));
        m_state = shown;
        return;
    }
    const int generation = ++m_placing;
    auto placing = placeBeside(near, generation, height);
}

// Finds the field's frame and screen, then a spot that keeps clear of the clickable things around
// it. Each co_await lets other code run, so the number is compared again before anything is
// changed.
QCoro::Task<void> FillPill::placeBeside(std::optional<AxElement> near, int generation, int height)
{
    const State shown = m_state;
    PageFields& fields = m_engine.fields();
    // The field given comes first, then the one of the last placement, and only then the one with
    // the focus.
    std::optional<AxElement> target = near ? near : m_field;
    if (!target) {
        const auto focused = co_await fields.focused();
        if (focused)
            target = focused->field;
    }
    std::optional<QRectF> frame;
    if (target)
        frame = co_await fields.frame(*target);
    // Checked before orderOut below: an outdated attempt that found no frame would otherwise hide
    // the card of a newer one.
    if (generation != m_placing)
        co_return;
    if (!frame) {
        orderOut();
        co_return;
    }
    // Remembered only once its frame is known, so a field that can't be located is not used as the
    // next fallback.
    m_field = target;
    const ScreenSpace space = fields.screens();
    const double H = space.height();
    std::optional<QRectF> screen;
    for (const QRectF& s : space.screens) {
        // Turns the vertical axis over to match the field's frame. With H 1000, a rectangle at y
        // 100 and 50 high lands at 850.
        const QRectF inWindowSpace(s.x(), H - s.y() - s.height(), s.width(), s.height());
        if (inWindowSpace.contains(frame->center())) {
            screen = inWindowSpace;
            break;
        }
    }
    // A field whose centre lies on no screen is placed against the first one; with no screen at
    // all the card is hidden.
    if (!screen && !space.screens.isEmpty()) {
        const QRectF& s = space.screens.first();
        screen = QRectF(s.x(), H - s.y() - s.height(), s.width(), s.height());
    }
    if (!screen) {
        orderOut();
        co_return;
    }
    const PageFields::Surroundings around = co_await fields.surroundings(*target);
    if (generation != m_placing)
        co_return;
    const QSizeF size(cardWidth, height);
    const QList<QRectF> obstacles = FillGuard::obstacles(around.clickable, *frame, around.window);
    // When no spot is free of obstacles, the fallback uses only the field and the screen.
    const QRectF spot = FillGuard::placement(size, *frame, around.window, obstacles, *screen)
                            .value_or(FillGuard::fallback(size, *frame, *screen));
    // The same turn in the other direction: 850 with height 50 and H 1000 is 100 again.
    present(QRectF(spot.x(), H - spot.y() - spot.height(), spot.width(), spot.height()).toRect());
    // The state from the start still holds, since a newer placement or orderOut would have ended
    // this one above.
    m_state = shown;
}

void FillPill::present(const QRect& rect)
{
    m_presented = true;
    GlassPopover::present(rect);
}

// Hides the finished card over 200 ms, or at once when it isn't visible or motion is off. The hold
// ends first, so the card no longer counts as held while it fades.
void FillPill::fadeAway()
{
    m_holdUntil = distantPast;
    if (isVisible() && !QNMotion::isStill()) {
        const int generation = ++m_fading;
        auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(200);
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, this, [this, generation] {
            // reset and a later fade raise the number, so this end no longer hides a card that has
            // been shown anew.
            if (m_fading != generation)
                return;
            orderOut();
            // Made opaque again after hiding, so the next showing isn't invisible and nothing
            // flashes now.
            setWindowOpacity(1);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    orderOut();
}

QImage FillPill::picture()
{
    const int height = fittingHeight();
    resize(cardWidth, height);
    // The new size reaches the children only when the layout runs, and a card that isn't shown
    // would not do that by itself before the grab.
    glass()->layout()->activate();
    return grab().toImage();
}

RARIV_INSTALLED(FillPill::logos())
