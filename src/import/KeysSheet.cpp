/*
 * Turns pasted text or a chosen file into secrets in the vault, in two steps with a look in
 * between. Reading ends in showFound(), which keeps the finds in m_found, plans them against the
 * session's snapshot and fills the summary and the logo tiles; the next press goes through go() to
 * lockIn(), which plans again and saves. m_state says how far the sheet has got, m_press which
 * action the one main button starts. Saving is a coroutine that may outlast the sheet, so after a
 * wait it asks a QPointer before it touches a member.
 */
#include "import/KeysSheet.h"

#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "app/main/MainViewHost.h"
#include "app/session/VaultSession.h"
#include "app/views/InitialTile.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/VaultError.h"
#include "platform/SeamSlots.h"
#include "text/VaultL.h"
#include "text/VaultTime.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/surfaces/QNKitView.h"
#include "design/messages/QNToast.h"
#include "design/tokens/QNType.h"
#include "platform/FileError.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int pasteHeight = 200;
constexpr int logoSide = 30;
// Limits the tiles only: with more providers the first eight in sorted order are shown, while the
// summary still counts all the finds.
constexpr int mostLogos = 8;

// The plain-text box keys are pasted into: monospaced, no rich text, its ground and edge painted
// under its own appearance.
class PasteBox : public QNKitView<QPlainTextEdit> {
public:
    PasteBox()
    {
        setFont(QNType::mono(QNType::Role::body, QFont::Normal));
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFixedHeight(pasteHeight);
        setFrameShape(QFrame::NoFrame);
        document()->setDocumentMargin(12);
        setAccessibleName(VaultL::t(QStringLiteral("Keys to bring in"), QStringLiteral("المفاتيح المراد استيرادها")));
        ready();
    }

protected:
    void paintStep() override
    {
        // The colours are written with their alpha first (#AARRGGBB), so a translucent one stays
        // translucent in the style sheet.
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                                     "border-radius: 8px; selection-background-color: %4; }")
                          .arg(QN::fill().resolved().name(QColor::HexArgb), QN::text().resolved().name(QColor::HexArgb),
                              QN::line().resolved().name(QColor::HexArgb),
                              QN::selection().resolved().name(QColor::HexArgb)));
        // The style sheet above has no colour for the placeholder, so that one is set through the
        // palette.
        QPalette colours = palette();
        colours.setColor(QPalette::Text, QN::text().resolved());
        colours.setColor(QPalette::PlaceholderText, QN::text3().resolved());
        setPalette(colours);
        setCursorWidth(2);
    }
};

// Code point order, not the locale's, as the summary and the logos are listed.
void sortPlain(QStringList& texts)
{
    std::sort(texts.begin(), texts.end(), &VaultKeys::plainBefore);
}

// Wraps a sentence already worded for the person in an error, so that a problem noticed here is
// shown by the same fail() as one that was thrown.
VaultError sheetError(const QString& en, const QString& ar)
{
    return VaultError::server(0, VaultL::t(en, ar));
}

// Names the file without its folders: for /home/me/work/.env the sentence says “.env”.
QString fileProblem(const FileError& error)
{
    const QString name = QFileInfo(error.path()).fileName();
    return VaultL::t(QStringLiteral("“%1” couldn't be read (%2).").arg(name, error.reason()),
        QStringLiteral("تعذّرت قراءة «%1» (%2).").arg(name, error.reason()));
}

// Null unless the widget stands in the application's main window. window() climbs to the top
// level, so any widget inside it will do, and a sheet over some other window never switches the
// main window's shelf.
MainViewHost* liveMainView(QWidget* window)
{
    AppDelegate* delegate = AppDelegate::shared();
    if (!delegate || !delegate->controller() || !window || delegate->controller()->window() != window->window())
        return nullptr;
    return delegate->controller()->mainView();
}

} // namespace

// Made at the first call and shared by all sheets. The logo slot starts empty, the main view slot
// with liveMainView.
KeysSheet::Seams& KeysSheet::seams()
{
    static Seams current {{}, liveMainView};
    return current;
}

KeysSheet::KeysSheet(VaultSession& session)
    : Sheet(620, VaultL::t(QStringLiteral("Bring in API keys"), QStringLiteral("استورد مفاتيح API")),
        VaultL::t(QStringLiteral("Paste a page of notes or a .env, or choose a file."),
            QStringLiteral("الصق صفحة ملاحظات أو ملف \u2068.env\u2069، أو اختر ملفاً.")))
    , m_session(session)
{
    m_paste = new PasteBox;
    add(m_paste, std::nullopt, true);

    m_project = UI::field(
        VaultL::t(QStringLiteral("Project, when the page doesn't say"), QStringLiteral("المشروع، إن لم تذكره الصفحة")));
    add(m_project, std::nullopt, true);

    auto* fileButton = new QNButton(VaultL::t(QStringLiteral("Or choose a file: .env, text, CSV or Excel"),
                                        QStringLiteral("أو اختر ملفاً: \u2068.env\u2069 أو نص أو CSV أو Excel")),
        QNButton::Kind::quiet, QNButton::Size::small, QStringLiteral("doc"));
    fileButton->setToolTip(VaultL::t(QStringLiteral("Bring in keys from a .env, text, CSV or Excel file"),
        QStringLiteral("استورد المفاتيح من ملف \u2068.env\u2069 أو نص أو CSV أو Excel")));
    connect(fileButton, &QAbstractButton::clicked, this, &KeysSheet::chooseFile);
    add(fileButton);

    m_preview = new QWidget;
    auto* row = new QHBoxLayout(m_preview);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The stretch keeps the tiles together at the leading edge. It must stay the row's last item:
    // showPreview() clears and fills the row in front of it.
    row->addStretch();
    add(m_preview, std::nullopt, true);

    m_summary = UI::label({}, QNType::Role::body, QFont::Normal, QN::text2(), 6);
    add(m_summary, std::nullopt, true);

    QNButton* close = cancelButton(VaultL::t(QStringLiteral("Close"), QStringLiteral("أغلق")));
    m_mainButton = UI::button(VaultL::t(QStringLiteral("Find the keys"), QStringLiteral("اعثر على المفاتيح")), true);
    // The inner coroutine takes the sheet as a parameter and captures nothing: parameters are
    // copied into the coroutine's frame, while captures would be gone with the lambda once the
    // click handler returns.
    connect(m_mainButton, &QAbstractButton::clicked, this, [this] {
        // The press starts the action; the sheet may be gone before it ends.
        const auto start = [](QPointer<KeysSheet> self, QCoro::Task<void> (KeysSheet::*action)()) -> QCoro::Task<void> {
            if (self)
                co_await (self.data()->*action)();
        };
        // m_press is read at the click, so this one connection serves all three actions and is
        // never made anew when the title changes.
        if (m_press == Press::close)
            dismiss();
        else
            start(this, m_press == Press::go ? &KeysSheet::go : &KeysSheet::trashFile);
    });
    addButtons({close, m_mainButton});
    connect(m_paste, &QPlainTextEdit::textChanged, this, &KeysSheet::textChanged);
}

KeysSheet::~KeysSheet() = default;

KeysSheet* KeysSheet::openOver(QWidget* over)
{
    return openOver(over, VaultSession::shared());
}

// Null means that no sheet was made. The sheet holds the session by reference, so the session must
// outlive it.
KeysSheet* KeysSheet::openOver(QWidget* over, VaultSession& session)
{
    if (!session.isUnlocked())
        return nullptr;
    auto* sheet = new KeysSheet(session);
    sheet->Sheet::present(over);
    return sheet;
}

void KeysSheet::install()
{
    // The delegate is looked up at each use, not here, so the slot can be filled before there is
    // one; until then the menu's call does nothing.
    AppShell::features().openKeysImport = [] {
        if (AppDelegate* delegate = AppDelegate::shared())
            openOver(delegate->mainWindow());
    };
}

QString KeysSheet::defaultProject() const
{
    QStringView text = m_project->text();
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text.isEmpty() ? VaultKeys::defaultProject : text.toString();
}

// Changes title and action in one call, so that neither is left over from an earlier state.
// Press::go covers both finding and locking in: go() chooses by whether m_found is empty.
void KeysSheet::setMain(const QString& title, Press press)
{
    m_mainButton->setTitle(title);
    m_press = press;
}

void KeysSheet::textChanged()
{
    // While keys are being saved the finds must stay, since a failed save goes back to
    // State::found with them for another try.
    if (m_state == State::locking)
        return;
    // An edit makes the finds stale. If they stayed, the next press would lock in keys that may no
    // longer be in the box.
    m_found.clear();
    m_state = State::empty;
    setMain(VaultL::t(QStringLiteral("Find the keys"), QStringLiteral("اعثر على المفاتيح")), Press::go);
}

void KeysSheet::read(const QString& text)
{
    // Setting the text calls textChanged(), which drops the old finds, so showFound() has to come
    // after it. The text is then read back from the box, just as a press of the button reads it.
    m_paste->setPlainText(text);
    showFound(VaultKeys::read(m_paste->toPlainText(), defaultProject()));
}

void KeysSheet::chooseFile()
{
    auto* panel = new QFileDialog(this);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFile);
    // Hidden entries are asked for because the name of a .env starts with a dot; without them the
    // panel would not list it.
    panel->setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    panel->setLabelText(QFileDialog::Accept, VaultL::t(QStringLiteral("Read it"), QStringLiteral("اقرأه")));
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::fileSelected, this, &KeysSheet::readFile);
    // Returns at once. The choice arrives later through fileSelected, and the panel deletes itself
    // when it closes.
    panel->open();
}

void KeysSheet::readFile(const QString& path)
{
    m_file = path;
    // A FileError carries a path and a reason, from which a sentence of its own is made; other
    // exceptions go to fail() as they are.
    try {
        showFound(VaultKeys::readFile(path));
    } catch (const FileError& error) {
        fail(VaultError::server(0, fileProblem(error)));
    } catch (const std::exception& error) {
        fail(error);
    }
}

// Pasted text and files meet here. Nothing is saved yet: the plan made here only feeds the
// summary's numbers, and lockIn() makes its own. An empty result is stored too, so it also clears
// what an earlier read had found.
void KeysSheet::showFound(QList<VaultKeys::Found> found)
{
    m_found = std::move(found);
    if (m_found.isEmpty()) {
        // The main button keeps its title; pressed, it finds from the box.
        if (m_state == State::found)
            m_state = State::empty;
        fail(sheetError(QStringLiteral("No keys or settings found there."),
            QStringLiteral("لم يُعثر هناك على مفاتيح أو إعدادات.")));
        return;
    }
    message()->hide();
    const VaultKeys::Plan plan = VaultKeys::plan(m_found, m_session.snapshot().entries);

    QMap<QString, int> perProject;
    QSet<QString> providerSet;
    int hidden = 0;
    for (const VaultKeys::Found& f : std::as_const(m_found)) {
        ++perProject[f.project];
        // A find without a known provider counts in the summary but adds no tile.
        if (f.service)
            providerSet.insert(*f.service);
        hidden += f.secret ? 1 : 0;
    }
    QStringList projects;
    // Three finds for Shop and one for Blog read “Blog (1), Shop (3)” in the English sentence.
    for (auto it = perProject.cbegin(); it != perProject.cend(); ++it)
        projects.append(it.key() + QStringLiteral(" (") + VaultL::n(it.value()) + QLatin1Char(')'));
    sortPlain(projects);
    // Project names come from the page: inside the Arabic sentence each is a run of its own.
    QStringList isolatedProjects;
    for (const QString& project : std::as_const(projects))
        isolatedProjects.append(QChar(0x2068) + project + QChar(0x2069));

    QStringList lines;
    // Both values go in through one arg() call, which fills the places in a single pass: a project
    // that happens to be called “%1” is left as it is.
    lines.append(VaultL::t(QStringLiteral("%1 found in %2.").arg(VaultL::n(m_found.size()), projects.join(u", ")),
        QStringLiteral("عُثر على %1 في %2.")
            .arg(VaultL::n(m_found.size()), isolatedProjects.join(QStringLiteral("، ")))));
    // The hidden number covers all the finds, also those already in the vault, so “2 new · 5 kept
    // hidden” is no contradiction.
    lines.append(VaultL::t(QStringLiteral("%1 new · %2 kept hidden").arg(VaultL::n(plan.fresh.size()), VaultL::n(hidden)),
        QStringLiteral("%1 جديد، %2 مخفي").arg(VaultL::n(plan.fresh.size()), VaultL::n(hidden))));
    if (!plan.changed.isEmpty())
        lines.append(VaultL::t(
            QStringLiteral("%1 with a new value: old one kept in history").arg(VaultL::n(plan.changed.size())),
            QStringLiteral("%1 بقيمة جديدة: القديمة محفوظة في السجل").arg(VaultL::n(plan.changed.size()))));
    if (plan.same > 0)
        lines.append(VaultL::t(QStringLiteral("%1 already here").arg(VaultL::n(plan.same)),
            QStringLiteral("%1 موجود هنا بالفعل").arg(VaultL::n(plan.same))));
    m_summary->setText(lines.join(QLatin1Char('\n')));
    m_summary->setColor(QN::text());

    // A set has no order of its own. Sorting before the cut makes the same page show the same
    // eight logos each time.
    QStringList providers(providerSet.cbegin(), providerSet.cend());
    sortPlain(providers);
    showPreview(providers.mid(0, mostLogos));

    m_state = State::found;
    setMain(VaultL::t(QStringLiteral("Lock them in"), QStringLiteral("اقفل عليها")), Press::go);
    fit();
    // The summary's new lines are measured only once the layout has run: fit again then, or the
    // last line hides behind a scroll bar.
    QTimer::singleShot(0, this, [this] { fit(); });
}

void KeysSheet::showPreview(const QStringList& providers)
{
    auto* row = static_cast<QHBoxLayout*>(m_preview->layout());
    // Stops at one item, the stretch. takeAt() only takes an item out of the layout, so the tile
    // and its layout item are both deleted here.
    while (row->count() > 1) {
        QLayoutItem* item = row->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Counts up from the front, so the tiles keep the order of the list and stay before the
    // stretch.
    int at = 0;
    for (const QString& provider : providers) {
        // An empty slot and a provider without a logo come to the same: no picture, and the tile
        // is left with its letters.
        const std::optional<QPixmap> logo
            = seams().serviceLogo ? seams().serviceLogo(provider, logoSide) : std::optional<QPixmap>();
        auto* tile = new InitialTile(InitialTile::letters(provider), std::nullopt, logo, logoSide, bool(logo));
        tile->describe(provider);
        row->insertWidget(at++, tile);
    }
}

QCoro::Task<void> KeysSheet::go()
{
    // The button is disabled during a save, but go() is public, so a second start is stopped here
    // as well.
    if (m_state == State::locking)
        co_return;
    // Finding and saving take two presses: the first stops after the summary, so the person sees
    // what was found before it goes into the vault.
    if (m_found.isEmpty()) {
        showFound(VaultKeys::read(m_paste->toPlainText(), defaultProject()));
        co_return;
    }
    co_await lockIn();
}

// Saves the plan's new keys, then the changed ones, then refreshes the session so that later plans
// know them. Keys the plan calls the same are not written.
QCoro::Task<void> KeysSheet::lockIn()
{
    QPointer<KeysSheet> self(this);
    // Taken out of the sheet before the first wait, so the saving can reach the session without
    // going through `this`.
    VaultSession& session = m_session;
    const VaultKeys::Plan plan = VaultKeys::plan(m_found, session.snapshot().entries);
    m_state = State::locking;
    m_mainButton->setEnabled(false);
    message()->hide();

    // Goes back to State::found with the finds kept, so the same button tries again.
    const auto failed = [self](const std::exception& error) {
        if (!self)
            return;
        self->m_state = State::found;
        self->m_mainButton->setEnabled(true);
        self->fail(error);
        self->fit();
    };
    try {
        const VaultSpace space = co_await session.space(QStringLiteral("vault"));
        for (const VaultKeys::Found& f : plan.fresh) {
            const QString key = VaultKeys::key(f.project, f.name, f.environment);
            // If the sheet is closed midway, what is saved stays saved and the rest is not
            // written.
            if (!self)
                co_return;
            // Say the third of five new keys fails: the next try still plans all five, skips the
            // two noted here and saves the other three.
            if (self->m_saved.contains(key))
                continue;
            co_await space.save(VaultKeys::record(f));
            if (self)
                self->m_saved.insert(key);
        }
        for (const auto& [entry, value] : plan.changed) {
            // Built from the stored record's own fields; a missing name or environment counts as
            // empty.
            const QString key = VaultKeys::key(entry.record.project,
                entry.record.value(QStringLiteral("Name")).value_or(QString()),
                entry.record.value(QStringLiteral("Environment")).value_or(QString()));
            if (!self)
                co_return;
            if (self->m_saved.contains(key))
                continue;
            VaultRecord changed = entry.record;
            const auto field = std::find_if(changed.fields.begin(), changed.fields.end(),
                [](const VaultRecord::Field& f) { return f.label == u"Value"; });
            if (field != changed.fields.end()) {
                // The old value goes into the history before it is overwritten; the other way
                // round, the new value would be recorded as the past one.
                changed.addPast(field->value, VaultTime::now());
                field->value = value;
            } else {
                // A stored key without a value gets one, kept hidden; else every find would call it
                // changed again.
                changed.fields.append({QStringLiteral("Value"), value, true});
            }
            co_await space.save(changed, entry);
            if (self)
                self->m_saved.insert(key);
        }
        // Inside the try as well: if only the refresh fails, the next press skips the keys in
        // m_saved and comes back to this point.
        co_await session.refresh();
    } catch (const std::exception& error) {
        failed(error);
        co_return;
    }
    if (!self)
        co_return;
    // Cleared only after the refresh. From now on the session holds these keys, and a later change
    // to one of them must not be skipped.
    m_saved.clear();
    // Counts the whole plan, so after a retry the number includes the planned keys that an earlier
    // try had saved.
    const int locked = int(plan.fresh.size() + plan.changed.size());
    // Once the keys are in the vault, they leave both the box and m_found, so the open sheet no
    // longer shows them in plain text.
    m_paste->blockSignals(true);
    m_paste->clear();
    m_paste->blockSignals(false);
    m_found.clear();
    QString done = VaultL::t(QStringLiteral("Done: %1 locked in.").arg(VaultL::n(locked)),
        QStringLiteral("تم: قُفل على %1.").arg(VaultL::n(locked)));
    done += m_file ? VaultL::t(QStringLiteral(" The file is still there as plain text: bin it."),
                         QStringLiteral(" الملف ما زال هناك نصاً مكشوفاً: تخلّص منه."))
                   : VaultL::t(QStringLiteral(" Delete the note you pasted from, so they're only here."),
                         QStringLiteral(" احذف الملاحظة التي لصقت منها، لتبقى هنا فقط."));
    m_summary->setText(done);
    m_state = State::done;
    m_mainButton->setEnabled(true);
    // The sheet can bin a file itself, so the button offers that; a note kept elsewhere can only
    // be mentioned, and the button just closes.
    if (m_file)
        setMain(VaultL::t(QStringLiteral("Move the file to the Trash"), QStringLiteral("انقل الملف إلى سلة المهملات")),
            Press::trash);
    else
        setMain(VaultL::t(QStringLiteral("Done"), QStringLiteral("تم")), Press::close);
    fit();
    // Turns the window behind to the secrets, where the new keys are. An empty slot or a null view
    // leaves it as it is.
    if (seams().mainView) {
        if (MainViewHost* view = seams().mainView(parentWidget()))
            view->choose(Shelf::ofKind(VaultRecord::Kind::secret));
    }
}

QCoro::Task<void> KeysSheet::trashFile()
{
    if (!m_file)
        co_return;
    // The desktop's Trash as file managers keep it (the freedesktop layout).
    if (!QFile::moveToTrash(*m_file)) {
        // The sheet stays open with the same action on its button, so the move can be tried again.
        fail(sheetError(QStringLiteral("That file couldn't be moved to the Trash."),
            QStringLiteral("تعذّر نقل الملف إلى سلة المهملات.")));
        co_return;
    }
    // Found before dismiss(), while the sheet can still be asked for its parent. The toast belongs
    // to the window because the sheet is on its way out.
    QWidget* window = AppDelegate::shared() ? AppDelegate::shared()->mainWindow() : parentWidget();
    dismiss();
    Toast::show(
        VaultL::t(QStringLiteral("In the Trash. Empty it to finish."), QStringLiteral("في سلة المهملات. أفرغها لتنتهي.")),
        QStringLiteral("trash.fill"), window);
}

RARIV_INSTALLED(KeysSheet::seams())
