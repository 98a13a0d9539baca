/*
 * Collects bank accounts from files and pasted text, lists the new ones with a tick box each, and
 * saves the ticked ones. Files go from the drop zone or the chooser to read, which turns each into
 * lines for VaultBankScan; pasted text is split and scanned directly. Both end in show, which
 * merges the accounts into m_read and rebuilds m_found and m_ticks, two lists matched by index.
 * ticked and saveNow work from those. read and saveNow are coroutines that may outlive the sheet,
 * so after a wait they test a QPointer before touching a member.
 */
#include "wallet/BankImportSheet.h"

#include "app/launch/AppDelegate.h"
#include "app/session/VaultSession.h"
#include "app/views/InitialTile.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/VaultError.h"
#include "core/account/VaultSpace.h"
#include "core/records/VaultEntry.h"
#include "design/messages/QNToast.h"
#include "design/surfaces/QNKitView.h"
#include "design/tokens/QNBlend.h"
#include "design/tokens/QNColor.h"
#include "detail/ItemEditor.h"
#include "detail/ItemEditorParts.h"
#include "detail/Logo.h"
#include "platform/BlockingPool.h"
#include "text/VaultL.h"
#include "wallet/CardReader.h"
#include "wallet/ReadPanel.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {

// The two-character ending comes first in the pattern, so "a\r\nb" gives two lines and not three.
// Empty lines are kept.
QStringList splitLines(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
}

// A text file's lines; none for a file that is not UTF-8 text.
std::optional<QStringList> textLines(const QString& path)
{
    QFile file(path);
    // Regular files only: a pipe or a device would never end.
    if (!QFileInfo(path).isFile() || file.size() > CardReader::maxFileBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // A zero byte is valid UTF-8, so the decoder would let it through; here it marks the file as
    // not being text.
    if (bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(bytes);
    if (decode.hasError())
        return std::nullopt;
    return splitLines(text);
}

// The accounts in order, each identity once: the same account in two files is one account.
QList<VaultBankScan::Account> distinct(const QList<VaultBankScan::Account>& accounts)
{
    // The first account with a key wins. show puts the older list in front, so an account already
    // listed keeps its place and its details.
    QList<VaultBankScan::Account> out;
    QSet<QString> keys;
    for (const VaultBankScan::Account& account : accounts)
        if (!keys.contains(account.key())) {
            keys.insert(account.key());
            out.append(account);
        }
    return out;
}

// The record of an account; one with neither bank nor kind is titled in the interface's language.
VaultRecord recordOf(const VaultBankScan::Account& account)
{
    // The rows in show and the records in saveNow both come from here, so the title a person sees
    // is the title that is stored.
    VaultRecord record = account.record();
    if (!account.bank && !account.name)
        record.title = VaultL::lt("Bank account", "حساب مصرفي");
    return record;
}

} // namespace

// DropZone

DropZone::DropZone(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    setMinimumHeight(120);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(int(QNSpace::s));
    column->addStretch(1);
    auto* symbol = UI::symbol(QStringLiteral("square.and.arrow.down"), 20, QN::accentText());
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    m_words = UI::label(QString(), QNType::Role::body, QFont::Normal, QN::text2());
    m_words->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_words, 0, Qt::AlignHCenter);
    m_choose = UI::button(VaultL::lt("Choose…", "اختر…"), false, QNButton::Size::regular, [this] {
        if (onChoose)
            onChoose();
    });
    // Return in the sheet's paste box is for the box: it never opens the chooser.
    m_choose->setAutoDefault(false);
    m_choose->setToolTip(VaultL::lt("Choose screenshots, statements or photos to read", "اختر لقطات شاشة أو كشوفاً أو صوراً لقراءتها"));
    column->addWidget(m_choose, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // m_words was made empty; this call gives it its first text.
    setBusy(false);
    QNKit::followLook(this, [](QWidget* view) { view->update(); });
}

void DropZone::setBusy(bool busy)
{
    m_busy = busy;
    m_words->setText(busy ? VaultL::lt("Reading on this computer…", "تُقرأ على هذا الحاسوب…")
                          : VaultL::lt("Drop screenshots, statements or photos here", "أفلت لقطات الشاشة أو الكشوف أو الصور هنا"));
}

// Used for the drag and for the drop, so both judge the same way which files count. Web addresses
// are left out, and missing data gives an empty list.
QStringList DropZone::localFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime)
        return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url.toLocalFile());
    return files;
}

void DropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (localFiles(event->mimeData()).isEmpty())
        return;
    // The source may propose a move. Answering with a copy tells it to keep its files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_hovered = true;
    update();
}

void DropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    m_hovered = false;
    update();
}

void DropZone::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the highlight has to be cleared here too.
    m_hovered = false;
    update();
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (onFiles)
        onFiles(files);
}

void DropZone::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The glass edge is white at 0.12: on a light sheet the hairline colour is what can be seen.
    static const QNColor edge = QN::either(QN::line2(), QNBlend::glassEdge());
    QPen pen(m_hovered ? QN::accent().resolved() : edge.resolved(), 1.5);
    // Dashes are measured in pen widths: 6 / 1.5 = 4 widths makes a dash of 6 pixels, and the gap
    // comes to 4 pixels.
    pen.setDashPattern({6 / 1.5, 4 / 1.5});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Half of the 1.5 pen, 0.75, falls outside the outline. Moving the rectangle in by 1 keeps the
    // line within the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), QNRadius::card, QNRadius::card);
}

// BankImportSheet

BankImportSheet* BankImportSheet::present(QWidget* over, Done done)
{
    // A statement or a picture is likely to follow: the reader helper loads its models meanwhile.
    CardReader::prepare();
    // The base class's present has to be named in full below, because the static one here hides
    // it.
    auto* sheet = new BankImportSheet(VaultSession::shared(), std::move(done));
    sheet->Sheet::present(over);
    return sheet;
}

BankImportSheet::BankImportSheet(VaultSession& session, Done done)
    : Sheet(720, VaultL::lt("Add bank accounts", "أضف حسابات مصرفية"),
        VaultL::lt("Drop screenshots of your banking app, statements or photos. Rariv reads them on this computer and keeps only "
            "what you'd give someone to pay you: never balances or payments.",
            "أفلت لقطات شاشة تطبيق البنك أو الكشوف أو الصور. يقرأها Rariv على هذا الحاسوب ويحفظ فقط ما تعطيه لمن يحوّل "
            "لك المال: لا أرصدة ولا مدفوعات أبداً."))
    , m_session(session)
    , m_done(std::move(done))
{
    m_drop = new DropZone;
    m_drop->setFixedHeight(120);
    QPointer<BankImportSheet> self(this);
    // The task that read returns is dropped. The coroutine starts at once and carries on by
    // itself, so it has to show its own results and failures.
    m_drop->onFiles = [self](const QStringList& files) {
        if (self)
            self->read(files);
    };
    m_drop->onChoose = [self] {
        if (self)
            self->choose();
    };
    add(m_drop, std::nullopt, true);

    m_pasteBox = UI::field(VaultL::lt("Or paste the details here, then press Enter", "أو الصق التفاصيل هنا ثم اضغط Enter"));
    connect(m_pasteBox, &QLineEdit::returnPressed, this, &BankImportSheet::pasted);
    add(m_pasteBox, std::nullopt, true);

    m_list = new QWidget;
    auto* column = new QVBoxLayout(m_list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(QNSpace::s));
    // Stays hidden until show has something to say, even if that is that nothing was found.
    m_list->hide();
    add(m_list, std::nullopt, true);

    // The local button hides the method of the same name, hence this-> in the callback.
    QNButton* typeIn = UI::button(VaultL::lt("Type one in", "اكتب واحداً"), false, QNButton::Size::regular, [this] { this->typeIn(); });
    typeIn->setToolTip(VaultL::lt("Add a bank account by typing its details", "أضف حساباً مصرفياً بكتابة تفاصيله"));
    m_addButton = UI::button(VaultL::lt("Add accounts", "أضف الحسابات"), true);
    // ticked enables it once a box is ticked.
    m_addButton->setEnabled(false);
    connect(m_addButton, &QAbstractButton::clicked, this, &BankImportSheet::save);
    // Takes the free width, so "Type one in" stays at one end and the other two buttons at the
    // other.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addButtons({typeIn, spacer, cancelButton(VaultL::lt("Cancel", "إلغاء")), m_addButton});
}

void BankImportSheet::choose()
{
    // The chooser may answer after the sheet has gone.
    QPointer<BankImportSheet> self(this);
    ReadPanel::open(this, VaultL::lt("Pictures, PDFs and text", "الصور وملفات PDF والنصوص"),
        QString::fromLatin1(ReadPanel::pictures) + QStringLiteral(" *.txt *.text *.csv"), {},
        [self](const QStringList& files) {
            if (self)
                self->read(files);
        });
}

// The list is taken by value: the coroutine goes on after its caller has returned, when a
// reference would point to nothing. Results are gathered in a local list and shown once, after the
// last file.
QCoro::Task<void> BankImportSheet::read(QStringList files)
{
    message()->hide();
    m_drop->setBusy(true);
    QPointer<BankImportSheet> self(this);
    // Each file is read on its own: the bank and holder named in one statement carry on to that
    // statement's later accounts, never into the next file's.
    QList<VaultBankScan::Account> accounts;
    int locked = 0;
    // One file at a time, in order: recognition is heavy and the helper's limits are per file.
    for (const QString& file : std::as_const(files)) {
        if (file.toLower().endsWith(QLatin1String(".pdf"))) {
            QCoro::Task<CardReader::Statement> reading = CardReader::statement(file);
            const CardReader::Statement statement = co_await std::move(reading);
            // The sheet may have been closed during the wait. Leaving here touches no member, and
            // there is no busy text left to reset.
            if (!self)
                co_return;
            // A locked statement is counted and the loop goes on, so one locked file does not keep
            // the others from being read.
            if (statement.locked)
                ++locked;
            QStringList lines;
            // One piece of a statement may span several lines, so each is split before the scan.
            for (const QString& text : statement.lines)
                lines.append(splitLines(text));
            accounts.append(VaultBankScan::read(lines));
            continue;
        }
        // A text file is read as text: the picture reader is not asked, so text comes in whether
        // or not the helper can run. Anything the helper does not read as a picture is tried as
        // text too.
        static const QStringList textNames {QStringLiteral(".txt"), QStringLiteral(".text"), QStringLiteral(".csv")};
        const bool named = std::any_of(textNames.begin(), textNames.end(),
            [&file](const QString& end) { return file.endsWith(end, Qt::CaseInsensitive); });
        // For a file named as text this stays as constructed, and the test below relies on that
        // default outcome not being read.
        CardReader::Lines picture;
        if (!named) {
            QCoro::Task<CardReader::Lines> reading = CardReader::read(CardReader::Picture {file, {}});
            picture = co_await std::move(reading);
            if (!self)
                co_return;
        }
        if (picture.outcome == CardReader::Lines::Outcome::read)
            accounts.append(VaultBankScan::read(picture.lines));
        else {
            // Reading runs on the pool, so a slow disk does not hold up the interface. The file
            // name is copied into the job.
            QFuture<std::optional<QStringList>> textReading = QtConcurrent::run(&BlockingPool::shared(), textLines, file);
            const std::optional<QStringList> text = co_await textReading;
            if (!self)
                co_return;
            // A file that is neither a picture nor text adds no accounts, and the loop goes on.
            if (text)
                accounts.append(VaultBankScan::read(*text));
        }
    }
    m_drop->setBusy(false);
    // The accounts come first and the message about locked files second: with one statement locked
    // and another readable, the person gets both.
    show(accounts);
    if (locked > 0)
        fail(VaultError::server(0,
            VaultL::t((locked == 1 ? QStringLiteral("One statement is") : QString::number(locked) + QStringLiteral(" statements are"))
                    + QStringLiteral(" locked with a password. Open it once, save an unlocked copy as PDF, then drop the copy here."),
                (locked == 1 ? QStringLiteral("كشف واحد مقفل") : VaultL::n(locked) + QStringLiteral(" كشوف مقفلة"))
                    + QStringLiteral(" بكلمة مرور. افتحه مرة، واحفظ نسخة غير مقفلة بصيغة PDF، ثم أفلت النسخة هنا."))));
}

void BankImportSheet::pasted()
{
    const QString text = m_pasteBox->text();
    if (text.isEmpty())
        return;
    // Semicolons and bars stand in for line ends: "a;b|c" is scanned as three lines. Commas do not
    // split. Pressing Enter again on the same text adds nothing, since show keeps one account per
    // key.
    show(VaultBankScan::read(text.split(QRegularExpression(QStringLiteral("[\\n;|]")))));
}

// Puts together the second line of a row. The account number and the IBAN are cut to their last
// four characters, so 12345678 shows as •••• 5678; a shorter one shows whole. The sort code is
// shown in full, and absent parts are left out.
QString BankImportSheet::detail(const VaultBankScan::Account& account)
{
    // Numbers keep their own direction inside an Arabic line.
    auto ltr = [](const QString& text) { return QChar(0x2066) + text + QChar(0x2069); };
    QStringList parts;
    if (account.sortCode)
        parts.append(ltr(*account.sortCode));
    if (account.number)
        parts.append(ltr(QStringLiteral("•••• ") + account.number->right(4)));
    if (account.iban)
        parts.append(VaultL::lt("IBAN ending ", "IBAN ينتهي بـ ") + ltr(account.iban->right(4)));
    // A name may be in either script, so this mark takes the direction from the name's own first
    // letter instead of forcing left to right.
    if (account.holder)
        parts.append(QChar(0x2068) + *account.holder + QChar(0x2069));
    return VaultL::joined(parts);
}

// Merges a new reading into what is listed and rebuilds the rows from scratch. An empty reading is
// fine: earlier accounts stay, and the text for none found appears only if there are none at all.
void BankImportSheet::show(const QList<VaultBankScan::Account>& more)
{
    // Readings add up: files dropped one after another and a pasted IBAN all stay, each account
    // once, and an account the person unticked stays unticked.
    QSet<QString> unticked;
    // This has to run before m_found and m_ticks are replaced below, because the two are matched
    // by index.
    for (qsizetype i = 0; i < m_found.size() && i < m_ticks.size(); ++i)
        if (!m_ticks[i]->isChecked())
            unticked.insert(m_found[i].key());
    m_read = distinct(m_read + more);
    const QList<VaultBankScan::Account>& accounts = m_read;
    m_found = VaultBankScan::newAccounts(accounts, m_session.snapshot().entries);
    // With five accounts read and three of them new, two are reported as already stored.
    const qsizetype known = accounts.size() - m_found.size();

    auto* column = static_cast<QVBoxLayout*>(m_list->layout());
    // takeAt hands over the layout item but not its widget. The item is deleted now, the widget
    // once control is back in the event loop.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* view = item->widget())
            view->deleteLater();
        delete item;
    }
    // The old boxes are about to go, so their pointers must not be left for ticked or saveNow.
    m_ticks.clear();

    QString said;
    if (accounts.isEmpty())
        said = VaultL::lt("No account details found. Try a screenshot that shows the sort code and account number, or the IBAN.",
            "لم تُعثر على تفاصيل حساب. جرّب لقطة تُظهر رمز الفرع ورقم الحساب، أو IBAN.");
    else {
        // Counts the known accounts as well: with three read and one known, the sentence speaks of
        // three and two rows follow.
        const qsizetype n = accounts.size();
        said = VaultL::lt("Found ", "عُثر على ")
            + VaultL::count(n, QStringLiteral("account"), QStringLiteral("accounts"),
                {QStringLiteral("حساب واحد"), QStringLiteral("حسابين"), QStringLiteral("حسابات"), QStringLiteral("حساباً")})
            + (known >= 1 ? VaultL::t(QStringLiteral(", %1 already in your Rariv").arg(known),
                                QStringLiteral("، ") + VaultL::n(known) + QStringLiteral(" منها في خزنتك"))
                          : QString())
            + QStringLiteral(".");
    }
    m_heading = UI::label(said, QNType::Role::body, QFont::Normal, QN::text2(), 2);
    column->addWidget(m_heading);

    for (const VaultBankScan::Account& account : std::as_const(m_found)) {
        const VaultRecord record = recordOf(account);
        auto* tick = new QCheckBox;
        // A new account starts ticked. The box is set before its signal is connected, so building
        // the list does not call ticked for each row.
        tick->setChecked(!unticked.contains(account.key()));
        EditorParts::style(tick);
        tick->setAccessibleName(VaultL::lt("Add ", "أضف ") + record.title);
        connect(tick, &QCheckBox::toggled, this, &BankImportSheet::ticked);
        // Appended in the order of m_found, which keeps box and account at the same index.
        m_ticks.append(tick);
        auto* tile = new InitialTile(QString(), std::nullopt,
            account.bank ? std::optional<QPixmap>(Logo::brand(*account.bank, 32)) : std::nullopt, 32, true);
        if (account.bank)
            tile->describe(*account.bank);
        WrapLabel* title = UI::label(record.title, QNType::Role::body, QFont::DemiBold);
        // Words taken from a file are shown letter for letter; without this a label may treat tags
        // in them as markup.
        title->setTextFormat(Qt::PlainText);
        WrapLabel* line = UI::label(detail(account), QNType::Role::body, QFont::Normal, QN::text3());
        line->setTextFormat(Qt::PlainText);
        QWidget* words = UI::stack({title, line}, 2, true);
        auto* spacer = new QWidget;
        QWidget* row = UI::stack({tick, tile, words, spacer}, QNSpace::m, false, Qt::AlignVCenter);
        // The spacer takes the spare width, so the tick, the picture and the words stay together.
        static_cast<QBoxLayout*>(row->layout())->setStretchFactor(spacer, 1);
        column->addWidget(row);
    }
    m_list->QWidget::show();
    // Needed here because setting the boxes sent no signal; it also brings the button up to date
    // when there are no rows.
    ticked();
    // What was found shows at once, not below the fold.
    ReadPanel::showResult(this, m_list);
}

void BankImportSheet::ticked()
{
    int count = 0;
    for (QCheckBox* tick : std::as_const(m_ticks))
        if (tick->isChecked())
            ++count;
    // Boxes can still be toggled during a save, and without the second test that would enable the
    // button again.
    m_addButton->setEnabled(count > 0 && !m_saving);
    // Arabic counts by its plural rules; none keeps the plural, as English does.
    const VaultL::ArabicCount accounts {QStringLiteral("حساباً واحداً"), QStringLiteral("حسابين"), QStringLiteral("حسابات"),
        QStringLiteral("حساباً")};
    m_addButton->setTitle(count == 0 ? VaultL::t(QStringLiteral("Add 0 accounts"), QStringLiteral("أضف ") + VaultL::n(0) + QStringLiteral(" حسابات"))
                                     : VaultL::lt("Add ", "أضف ") + VaultL::count(count, QStringLiteral("account"), QStringLiteral("accounts"), accounts));
}

void BankImportSheet::typeIn()
{
    // The window and the callback are copied out before dismiss, since the sheet may not outlast
    // it. The editor's callback holds its own copy and not the sheet.
    QWidget* window = parentWidget();
    const Done done = m_done;
    dismiss();
    VaultRecord record(VaultRecord::Kind::bank, QString(), std::nullopt, QString(), std::nullopt);
    EditorSheet::present(record, std::nullopt, window, [done](const VaultEntry& saved) {
        if (done)
            done(saved.id);
    });
}

// A plain method for the button's signal. It drops the task; saveNow carries on by itself and
// shows a failure in the sheet.
void BankImportSheet::save()
{
    saveNow();
}

// Gives true once the chosen accounts are stored and the session is refreshed, even if the sheet
// was closed meanwhile. False means a save was already running, nothing was ticked, or a step
// failed.
QCoro::Task<bool> BankImportSheet::saveNow()
{
    // The interface stays alive during the waits, so a second call can arrive while the first is
    // still storing.
    if (m_saving)
        co_return false;
    // The accounts are copied, not their indexes: show may rebuild m_found and m_ticks while the
    // save is waiting.
    QList<VaultBankScan::Account> chosen;
    for (qsizetype i = 0; i < m_found.size() && i < m_ticks.size(); ++i)
        if (m_ticks[i]->isChecked())
            chosen.append(m_found[i]);
    if (chosen.isEmpty())
        co_return false;
    m_saving = true;
    m_addButton->setEnabled(false);
    QPointer<BankImportSheet> self(this);
    // The parent and the session are kept as locals, because they are needed after waits during
    // which the sheet may be deleted.
    QPointer<QWidget> parent = parentWidget();
    VaultSession& session = m_session;
    try {
        QCoro::Task<VaultSpace> opening = session.space();
        const VaultSpace space = co_await std::move(opening);
        for (const VaultBankScan::Account& account : std::as_const(chosen)) {
            // Stored by an earlier press whose later steps failed: never a second copy.
            if (self && self->m_saved.contains(account.key()))
                continue;
            QCoro::Task<VaultEntry> saving = space.save(recordOf(account), std::nullopt);
            const VaultEntry stored = co_await std::move(saving);
            // Noted after each account and not at the end. If the third of three fails, the next
            // press skips the first two. If the sheet has gone, the remaining accounts are still
            // stored.
            if (self) {
                self->m_saved.insert(account.key());
                self->m_lastSaved = stored.id;
            }
        }
        // A failure here also ends in the catch, although the accounts are stored by then; m_saved
        // makes the next press skip them and try the refresh again.
        QCoro::Task<void> reload = session.refresh();
        co_await std::move(reload);
    } catch (const std::exception& error) {
        if (self) {
            // Has to be reset before ticked, which keeps the button disabled while it is true.
            self->m_saving = false;
            self->ticked();
            self->fail(error);
        }
        co_return false;
    }
    // With the sheet closed the accounts are stored all the same, but the callback and the toast
    // are left out.
    if (!self)
        co_return true;
    m_saving = false;
    // Copied before dismiss, as in typeIn. If an earlier press stored the accounts, this is still
    // the id from that press.
    const std::optional<QUuid> last = m_lastSaved;
    const Done done = m_done;
    // Counts what was ticked, including accounts an earlier press had stored.
    const qsizetype count = chosen.size();
    dismiss();
    if (done)
        done(last);
    // The parent may have gone during the waits; the main window then carries the toast.
    QWidget* over = parent;
    if (!over)
        if (AppDelegate* app = AppDelegate::shared())
            over = app->mainWindow();
    // One account has a sentence of its own, so the Arabic singular passed to count is left empty.
    Toast::show(count == 1 ? VaultL::lt("1 bank account is locked in your Rariv.", "حساب مصرفي واحد مقفل في خزنتك.")
                           : VaultL::count(count, QStringLiteral("bank account"), QStringLiteral("bank accounts"),
                                 {QString(), QStringLiteral("حسابان مصرفيان"), QStringLiteral("حسابات مصرفية"), QStringLiteral("حساباً مصرفياً")})
                               + VaultL::lt(" are locked in your Rariv.", " مقفلة في خزنتك."),
        QStringLiteral("lock.fill"), over);
    co_return true;
}
