/*
 * Runs the import from choosing a source to clearing away the export file. A press of the main
 * button reaches openForMe, which starts the source's program or web page and then a timer;
 * watchTick asks the watch for a finished export and hands its text to read, the same place a file
 * chosen by hand ends up. read turns the text into rows and passes them to the review sheet, whose
 * callback leads to reviewed: it erases the file or keeps its path in m_exports for trashExport.
 * When a queue from everywhere is under way, reviewed also schedules nextInQueue, which goes round
 * through openForMe again. m_source, m_queue, m_exports and m_press carry the state between these
 * steps, and dismiss stops the timer and empties the queue.
 */
#include "import/sheets/ImportSheet.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/main/MainViewHost.h"
#include "app/session/VaultSession.h"
#include "app/views/InitialTile.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "platform/SeamSlots.h"
#include "text/VaultL.h"
#include "design/controls/QNButton.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNSurface.h"
#include "design/messages/QNToast.h"
#include "import/files/ExportFile.h"
#include "import/files/ExportWatch.h"
#include "import/sheets/Coach.h"
#include "import/sheets/ImportReviewSheet.h"
#include "import/sheets/ImportViews.h"
#include "import/sheets/NextSteps.h"
#include "platform/apps/AppHandlers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Source = VaultImport::Source;

const QString eraseKey = QStringLiteral("eraseExports");
// Time between two looks of the watcher, in milliseconds. A saved export is therefore noticed at
// the next tick, up to about a second and a half later.
constexpr int tickMs = 1500;

using VaultL::lt;

// A source to choose: its logo (or letters) above its short name, in a rounded frame that the
// chosen source fills with the accent's soft colour.
class SourceTile : public QAbstractButton {
public:
    SourceTile(Source source, const std::optional<QPixmap>& logo)
    {
        // The raw value in the object name is the tile's identity: paintTiles compares it with the
        // chosen source, so both places have to use the same form.
        setObjectName(rawValue(source));
        setFixedSize(128, 96);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(VaultImport::name(source));
        const QString shortName = VaultImport::short_(source);
        auto* tile = new InitialTile(InitialTile::letters(shortName), std::nullopt, logo, 44, bool(logo));
        m_name = UI::label(shortName, QNType::Role::footnote, QFont::DemiBold);
        m_name->setAlignment(Qt::AlignCenter);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(6, 12, 6, 8);
        column->setSpacing(6);
        column->addWidget(tile, 0, Qt::AlignHCenter);
        column->addWidget(m_name, 0, Qt::AlignHCenter);
    }
    void setChosen(bool chosen)
    {
        // The label takes its new colour here, while the frame is drawn by paintEvent from
        // m_chosen and needs update() to change.
        m_chosen = chosen;
        m_name->setColor(chosen ? QN::accentText() : QN::text());
        update();
    }
    bool chosen() const { return m_chosen; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Colours are resolved against the look in force at each paint, so nothing cached here can
        // go stale when the look changes.
        const QNLook look = QN::effectiveLook(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        // The pen is one pixel wide and centred on the path, so the frame is drawn half a pixel
        // in. For the 128 wide tile the path runs from 0.5 to 127.5 and the stroke covers exactly
        // 0 to 1 and 127 to 128, sharp and not clipped.
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), QNRadius::small, QNRadius::small);
        painter.fillPath(frame, (m_chosen ? QN::accentSoft() : QN::fill()).resolve(look));
        painter.setPen(QPen((m_chosen ? QN::accent() : QN::line()).resolve(look), 1));
        painter.drawPath(frame);
    }

private:
    WrapLabel* m_name;
    bool m_chosen = false;
};

// Finds the program behind a desktop id by way of its .desktop file. Both a missing file and a
// file that yields no program give none, so a caller that gets a value has something it can start.
std::optional<QString> installedProgram(const QString& desktopId)
{
    const QString file
        = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId + QStringLiteral(".desktop"));
    if (file.isEmpty())
        return std::nullopt;
    const QString program = XdgAppHandlers().programOf(file);
    return program.isEmpty() ? std::nullopt : std::optional<QString>(program);
}

} // namespace

ImportSheet::Seams& ImportSheet::seams()
{
    // One set of slots for the whole process, made at the first call and returned by reference, so
    // a slot replaced by a caller stays replaced for later ones. The values are positional and
    // must keep the order in which Seams declares its fields. The first and last, sourceLogo and
    // openNotes, start empty.
    static Seams current {
        {},
        installedProgram,
        // The page goes to the program as one argument; no shell ever sees it.
        [](const QString& program, const QStringList& arguments) { QProcess::startDetached(program, arguments); },
        [](const QUrl& page) { QDesktopServices::openUrl(page); },
        ExportWatch::exportFolders,
        Clock(),
        {},
    };
    return current;
}

bool ImportSheet::erases()
{
    const QVariant stored = AppConfig::defaults().value(eraseKey);
    // Only a value that comes back as a bool is taken at its word; no value, or one of another
    // type, counts as on.
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
}

void ImportSheet::setErases(bool on)
{
    AppConfig::defaults().setValue(eraseKey, on);
}

QStringList ImportSheet::desktopIds(Source source)
{
    // Order matters within a list, since openForMe and everywhere stop at the first id that is
    // found: firefox is tried before firefox-esr. An empty list sends openForMe on to webPage and
    // keeps the source out of the queue.
    switch (source) {
    case Source::google: return {QStringLiteral("google-chrome")};
    case Source::edge: return {QStringLiteral("microsoft-edge")};
    case Source::firefox: return {QStringLiteral("firefox"), QStringLiteral("firefox-esr")};
    case Source::onePassword: return {QStringLiteral("1password")};
    case Source::bitwarden: return {QStringLiteral("bitwarden")};
    case Source::apple:
    case Source::lastPass:
    case Source::other: return {};
    }
    return {};
}

QString ImportSheet::page(Source source)
{
    // A stored page wins over the built-in one, and an empty stored string counts as not stored.
    // This lets a page that moved be corrected by a setting alone.
    const auto setting = [](const char* key, const char* fallback) {
        const QString stored = AppConfig::defaults().value(QString::fromLatin1(key)).toString();
        return stored.isEmpty() ? QString::fromLatin1(fallback) : stored;
    };
    switch (source) {
    case Source::google: return setting("import.chromePasswordsPage", "chrome://password-manager/passwords");
    case Source::edge: return setting("import.edgePasswordsPage", "edge://wallet/passwords");
    case Source::firefox: {
        const QString stored = AppConfig::defaults().value(VaultImport::firefoxPageKey).toString();
        return stored.isEmpty() ? VaultImport::firefoxPageDefault : stored;
    }
    // An empty page tells openForMe to start the program without an argument.
    default: return {};
    }
}

// Only google and lastPass have a page here. For the others the default QUrl is returned, which is
// not valid, and openForMe tests for that before opening anything.
QUrl ImportSheet::webPage(Source source)
{
    if (source == Source::google) {
        const QString stored = AppConfig::defaults().value(VaultImport::googlePageKey).toString();
        return QUrl(stored.isEmpty() ? VaultImport::googlePageDefault : stored);
    }
    if (source == Source::lastPass) {
        const QString stored = AppConfig::defaults().value(QStringLiteral("import.lastPassVaultPage")).toString();
        return QUrl(stored.isEmpty() ? QStringLiteral("https://lastpass.com/vault/") : stored);
    }
    return {};
}

// Defined here and not in the header because m_watch is a unique_ptr to ExportWatch, which the
// header only declares; destroying it needs the full type.
ImportSheet::~ImportSheet() = default;

ImportSheet* ImportSheet::openOver(QWidget* over)
{
    return openOver(over, VaultSession::shared());
}

ImportSheet* ImportSheet::openOver(QWidget* over, VaultSession& session)
{
    auto* sheet = new ImportSheet(session);
    sheet->Sheet::present(over);
    return sheet;
}

ImportSheet::ImportSheet(VaultSession& session)
    : Sheet(640, lt("Bring in your passwords", "استورد كلمات المرور"),
        lt("Once, from everywhere. Read on this computer only.", "مرة واحدة، من كل مكان. تُقرأ على هذا الحاسوب فقط."))
    , m_session(session)
{
    auto* grid = new QWidget;
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(int(QNSpace::m));
    int at = 0;
    // Tiles fill rows of four: the sixth source has at = 5 and lands in row 1, column 1.
    for (const Source source : allCases<Source>()) {
        const std::optional<QPixmap> logo = seams().sourceLogo ? seams().sourceLogo(source, 44) : std::nullopt;
        auto* tile = new SourceTile(source, logo);
        connect(tile, &QAbstractButton::clicked, this, [this, source] { pickSource(source); });
        cells->addWidget(tile, at / 4, at % 4, Qt::AlignHCenter);
        m_tiles << tile;
        ++at;
    }
    add(grid);
    paintOnLookChange([this] { paintTiles(); });

    // Whether the notes button exists is settled once, while the sheet is built. Filling the slot
    // later does not add it to a sheet already open.
    if (seams().openNotes) {
        auto* notes = new QNButton(lt("Passwords in your notes? Bring them in from note files",
                                       "كلمات مرور في ملاحظاتك؟ استوردها من ملفات الملاحظات"),
            QNButton::Kind::quiet, QNButton::Size::small, QStringLiteral("note.text"));
        notes->setToolTip(lt("Read passwords written in note files", "اقرأ كلمات المرور المكتوبة في ملفات الملاحظات"));
        connect(notes, &QAbstractButton::clicked, this, &ImportSheet::fromNotes);
        add(notes);
    }

    m_steps = UI::label(VaultImport::steps(m_source), QNType::Role::body, QFont::Normal, QN::text(), 5);
    auto* stepsCard = new QNCard(QNRadius::small);
    stepsCard->setTone(QNCard::Tone::sunken);
    UI::pin(m_steps, stepsCard, QNSpace::m);
    add(stepsCard, std::nullopt, true);
    m_summary = UI::label({}, QNType::Role::body, QFont::Normal, QN::text2(), 6);
    add(m_summary, std::nullopt, true);

    m_erase = new QCheckBox(lt("Erase each export file as soon as its passwords are in (recommended: it's your passwords "
                               "in plain text)",
        "امسح كل ملف مصدَّر بمجرد استيراد كلمات مروره (موصى به: إنها كلمات مرورك كنص عادي)"));
    // The box is set before toggled is connected, so showing the stored setting does not write it
    // back.
    m_erase->setChecked(erases());
    m_erase->setToolTip(lt("Removed straight away, not left in the Trash, once Rariv has locked its passwords in",
        "يُزال فوراً، ولا يُترك في سلة المهملات، بعد أن يقفل Rariv كلمات مروره"));
    connect(m_erase, &QCheckBox::toggled, this, [](bool on) { setErases(on); });
    add(m_erase);

    // Stays empty until reviewed fills it, which happens once no source is left in the queue.
    m_nextSlot = new QWidget;
    auto* nextLayout = new QVBoxLayout(m_nextSlot);
    nextLayout->setContentsMargins(0, 0, 0, 0);
    nextLayout->setSpacing(int(QNSpace::s));
    add(m_nextSlot, std::nullopt, true);

    QNButton* close = cancelButton(lt("Close", "أغلق"));
    auto* choose = new QNButton(lt("Choose the file…", "اختر الملف…"));
    connect(choose, &QAbstractButton::clicked, this, [this] {
        // open() returns at once and the choice arrives later through fileSelected, so the panel
        // lives on the heap and deletes itself on closing. A cancelled panel emits no fileSelected
        // and leaves the sheet as it was.
        auto* panel = new QFileDialog(this);
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setFileMode(QFileDialog::ExistingFile);
        // Both cases of each ending are listed because file name matching can be case-sensitive.
        panel->setNameFilters({lt("Comma-separated or plain text (*.csv *.CSV *.txt *.TXT)", "نص مفصول بفواصل أو نص عادي (*.csv *.CSV *.txt *.TXT)"),
            lt("All files (*)", "كل الملفات (*)")});
        panel->setLabelText(QFileDialog::Accept, lt("Read it", "اقرأه"));
        panel->setWindowTitle(VaultL::t(QStringLiteral("Choose the file you exported from %1.").arg(VaultImport::name(m_source)),
            QStringLiteral("اختر الملف الذي صدّرته من %1.").arg(VaultImport::name(m_source))));
        panel->setWindowModality(Qt::WindowModal);
        connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) { read(path); });
        panel->open();
    });
    auto* all = new QNButton(lt("All of them, one by one", "كلها، واحداً تلو الآخر"));
    connect(all, &QAbstractButton::clicked, this, &ImportSheet::everywhere);
    m_mainButton = UI::button(lt("Open it for me", "افتحه لي"), true);
    connect(m_mainButton, &QAbstractButton::clicked, this, [this] {
        // One button serves three actions. The connection is made once, and m_press, changed only
        // by setMain, decides what a press does.
        switch (m_press) {
        case Press::open: openForMe(); break;
        case Press::done: dismiss(); break;
        case Press::trash: trashExport(); break;
        }
    });
    addButtons({close, choose, all, m_mainButton});

    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &ImportSheet::watchTick);
}

void ImportSheet::paintTiles()
{
    // The cast holds because the constructor puts nothing but SourceTile objects into m_tiles;
    // anything else added there would break it.
    for (QAbstractButton* button : std::as_const(m_tiles))
        static_cast<SourceTile*>(button)->setChosen(button->objectName() == rawValue(m_source));
}

// Title and action change together here, so the button cannot say one thing and do another.
void ImportSheet::setMain(const QString& title, Press press)
{
    m_mainButton->setTitle(title);
    m_mainButton->setEnabled(true);
    m_press = press;
}

void ImportSheet::failWith(const char* en, const char* ar)
{
    // The literals hold Arabic text as UTF-8, which fromLatin1 would garble.
    fail(ImportViews::failure(QString::fromUtf8(en), QString::fromUtf8(ar)));
    fit();
}

// Changes the choice, the tiles and the steps only. A watch already running and the queue are left
// alone, which nextInQueue relies on when it picks the next source in the middle of a run.
void ImportSheet::pickSource(Source source)
{
    m_source = source;
    paintTiles();
    m_steps->setText(VaultImport::steps(source));
}

void ImportSheet::openForMe()
{
    // The first id with a program wins, and the web page is tried only when no program was found.
    // The watch below starts even if neither turned up, so a file the person exports by their own
    // route is still noticed.
    std::optional<QString> program;
    if (seams().findApp)
        for (const QString& id : desktopIds(m_source))
            if ((program = seams().findApp(id)))
                break;
    if (program) {
        // With no inside page the argument list is empty, rather than holding one empty string
        // that the program would receive as an argument.
        const QString inside = page(m_source);
        if (seams().start)
            seams().start(*program, inside.isEmpty() ? QStringList() : QStringList {inside});
    } else if (const QUrl web = webPage(m_source); web.isValid() && seams().openPage) {
        seams().openPage(web);
    }
    m_summary->setText(lt("Export from there (it asks for this computer's password). Rariv is watching your Downloads "
                          "and Desktop, and reads the file the moment it's saved.",
        "صدّر من هناك (سيطلب كلمة مرور هذا الحاسوب). يراقب Rariv مجلد التنزيلات وسطح المكتب، ويقرأ الملف لحظة حفظه."));
    m_summary->setColor(QN::cyanText());
    const QString shortName = VaultImport::short_(m_source);
    QString step = shortName;
    if (m_queueTotal > 0) {
        // nextInQueue has already taken the current source off the queue, so the difference is its
        // place counted from one. With three sources in all and two still waiting, k is 3 - 2 = 1,
        // shown as "1 of 3".
        const int k = m_queueTotal - int(m_queue.size());
        step = VaultL::t(QStringLiteral("%1 of %2: %3").arg(k).arg(m_queueTotal).arg(shortName),
            QStringLiteral("%1 من %2: %3").arg(k).arg(m_queueTotal).arg(shortName));
    }
    Coach::shared().show(step, VaultImport::steps(m_source));
    // Files saved a moment before the press still count: the person may have been quicker.
    const qint64 now = seams().clock.msSince1970();
    // Each press replaces the earlier watch with a new one. It is given the paths in m_exports,
    // the files already brought in but not erased, which may still lie in the watched folders.
    m_watch = std::make_unique<ExportWatch>(seams().folders ? seams().folders() : QStringList(), now - 5000,
        QSet<QString>(m_exports.cbegin(), m_exports.cend()));
    m_timer.start();
    fit();
}

void ImportSheet::watchTick()
{
    // A hidden sheet must not go on reading folders, so the timer stops itself here; only
    // openForMe starts it again.
    if (!isVisible() || !m_watch) {
        m_timer.stop();
        return;
    }
    std::optional<ExportWatch::Found> found = m_watch->tick();
    if (!found)
        return;
    // Stopped before the review opens, since a later tick could otherwise find another file and
    // put a second review over the first. One press thus brings at most one export.
    m_timer.stop();
    // The watch has already read the file, so its text goes straight to the second overload and
    // the file is not opened again.
    read(found->path, found->text);
    QNMotion::success(this);
    Coach::shared().show(lt("Got it", "تم"), lt("Found the export. Bringing it in…", "وُجد الملف المصدَّر. جارٍ استيراده…"));
    // The person is likely still in the browser or app they exported from, so the window asks to
    // come forward.
    if (QWidget* window = this->window())
        window->activateWindow();
}

void ImportSheet::read(const QString& path)
{
    QFile file(path);
    QString text;
    // ok covers two failures that share one message below: the file would not open, or its bytes
    // could not be decoded as text. A file over the limit gets its own message and leaves early.
    bool ok = file.open(QIODevice::ReadOnly);
    if (ok) {
        // One byte past the most tells a file that is too large (or grew while read) from one
        // that is just at it. The bytes go once decoded: the review never needs them.
        const QByteArray bytes = file.read(ExportWatch::largest + 1);
        if (bytes.size() > ExportWatch::largest) {
            // Shifting by 20 bits divides by 1,048,576, turning bytes into whole megabytes:
            // 10,485,760 would give 10.
            const int most = int(ExportWatch::largest >> 20);
            fail(ImportViews::failure(QStringLiteral("That file is too large to bring in. The most is %1 MB.").arg(most),
                QStringLiteral("هذا الملف أكبر من أن يُستورد. الحد الأقصى %1 ميغابايت.").arg(VaultL::n(most))));
            fit();
            return;
        }
        std::optional<QString> decoded = VaultImport::text(bytes);
        ok = bool(decoded);
        text = std::move(decoded).value_or(QString());
    }
    if (!ok) {
        failWith("That file couldn't be read.", "تعذّرت قراءة هذا الملف.");
        return;
    }
    read(path, std::move(text));
}

void ImportSheet::read(const QString& path, QString text)
{
    // The rows are read once: the check and the review share them. The text is let go as soon as
    // they are, so a large file is not held twice while it is reviewed.
    std::optional<qsizetype> unreadFrom;
    // unreadFrom is set when reading the rows stopped at an unfinished one; only whether it is set
    // is passed on, as the review's cutShort.
    QList<QStringList> rows = VaultImport::rows(text, &unreadFrom);
    text = QString();
    // Checked before the review opens and before rows is moved into it, as the list must not be
    // used after that. A file that gives no entry ends here with a message and stays where it is.
    if (VaultImport::read(rows, 1).isEmpty()) {
        failWith("That doesn't look like a password export. Check the steps above.",
            "لا يبدو هذا ملف كلمات مرور مصدَّراً. راجع الخطوات أعلاه.");
        return;
    }
    // Clears the failure left by an earlier try, which no longer applies once a file has been
    // accepted.
    message()->hide();
    // The callback comes after the review has closed, and this sheet may be gone by then. The
    // guarded pointer turns that case into doing nothing: the export file is then neither erased
    // nor offered to the Trash. The path is captured by value for the same reason.
    QPointer<ImportSheet> self(this);
    ImportReviewSheet::present(std::move(rows), bool(unreadFrom), QFileInfo(path).fileName(), this,
        [self, path](int count) {
            if (self)
                self->reviewed(count, path);
        },
        m_session);
}

void ImportSheet::reviewed(int count, const QString& path)
{
    const QString file = QFileInfo(path).fileName();
    // The setting is read first, so nothing is erased while it is off. An erase that fails falls
    // into the other branch, where the person is told the file is still there and the button
    // offers the Trash.
    if (erases() && ExportFile::erase(path)) {
        m_summary->setText(VaultL::t(QStringLiteral("Done: %1 locked in from %2, and the export file is erased.").arg(count).arg(file),
            QStringLiteral("تم: قُفل %1 من %2، ومُسح الملف المصدَّر.").arg(count).arg(file)));
        setMain(lt("Done", "تم"), Press::done);
    } else {
        m_summary->setText(VaultL::t(
            QStringLiteral("Done: %1 locked in from %2. The export file is plain text, so bin it now.").arg(count).arg(file),
            QStringLiteral("تم: قُفل %1 من %2. الملف المصدَّر نص عادي، فاحذفه الآن.").arg(count).arg(file)));
        setMain(lt("Move the export file to the Trash", "انقل الملف المصدَّر إلى سلة المهملات"), Press::trash);
        // The same file can be read twice, and one entry is enough for trashExport.
        if (!m_exports.contains(path))
            m_exports << path;
    }
    m_summary->setColor(QN::text());
    // The next steps wait for the last source, so they are worked out from a vault that holds
    // everything the run brought in.
    if (m_queue.isEmpty()) {
        NextSteps::fill(m_nextSlot, this, m_session.snapshot().entries, m_session.snapshot().findings);
        Coach::shared().hide();
    } else {
        // The pause leaves the summary readable before openForMe overwrites it. With this as
        // context the call is dropped if the sheet is destroyed, and if it was only dismissed
        // nextInQueue finds an empty queue.
        QTimer::singleShot(1200, this, &ImportSheet::nextInQueue);
    }
    fit();
}

void ImportSheet::trashExport()
{
    if (m_exports.isEmpty())
        return;
    // Stops at the first file that cannot be moved and keeps the whole list, so the press can be
    // repeated. If the second of three fails, the next try passes over the first, which no longer
    // exists at its path, and takes up the second again.
    for (const QString& path : std::as_const(m_exports)) {
        // The desktop's Trash as file managers keep it (the freedesktop layout).
        if (QFile::exists(path) && !QFile::moveToTrash(path)) {
            failWith("The export file couldn't be moved to the Trash.", "تعذّر نقل الملف المصدَّر إلى سلة المهملات.");
            return;
        }
    }
    m_exports.clear();
    // The window and the parent are looked up before dismiss(), because the sheet should not be
    // relied on afterwards. The guarded pointer also covers the parent going away meanwhile.
    QWidget* window = AppDelegate::shared() ? AppDelegate::shared()->mainWindow() : parentWidget();
    QPointer<QWidget> over(parentWidget());
    dismiss();
    Toast::show(lt("The export file is in the Trash. Empty the Trash to finish.",
                    "الملف المصدَّر في سلة المهملات. أفرغ سلة المهملات لتنتهي."),
        QStringLiteral("trash.fill"), window);
    if (MainViewHost* view = over && NextSteps::seams().mainView ? NextSteps::seams().mainView(over) : nullptr)
        view->choose(Shelf::fixed(Shelf::Case::health));
}

// Builds the queue afresh from the sources whose program is found, then starts the first. The
// break after a find keeps a source with several ids, such as firefox, from being queued twice.
void ImportSheet::everywhere()
{
    m_queue.clear();
    for (const Source source : {Source::google, Source::edge, Source::firefox, Source::apple, Source::onePassword,
             Source::bitwarden}) {
        for (const QString& id : desktopIds(source))
            if (seams().findApp && seams().findApp(id)) {
                m_queue << source;
                break;
            }
    }
    // Taken now because the queue shrinks with each source, while "1 of 3" needs the full number
    // throughout.
    m_queueTotal = int(m_queue.size());
    m_exports.clear();
    if (m_queue.isEmpty()) {
        failWith("No browsers or password apps found on this computer.",
            "لم يُعثر على متصفحات أو تطبيقات كلمات مرور على هذا الحاسوب.");
        return;
    }
    nextInQueue();
}

// Reached at the start of a run and again after each review. Taking the source off before
// openForMe is what makes the count shown there right.
void ImportSheet::nextInQueue()
{
    if (m_queue.isEmpty())
        return;
    pickSource(m_queue.takeFirst());
    openForMe();
}

void ImportSheet::fromNotes()
{
    // Kept before dismiss() for the call after it; from there on only this local and the shared
    // slots are used, not the sheet's members.
    QPointer<QWidget> over(parentWidget());
    dismiss();
    if (seams().openNotes)
        seams().openNotes(over);
}

// The coach is shared and would outlive the sheet, so it is hidden here. Emptying the queue makes
// a nextInQueue call still pending from reviewed return without opening anything. The base class
// closes the sheet last, after its own work is stopped.
void ImportSheet::dismiss()
{
    Coach::shared().hide();
    m_timer.stop();
    m_queue.clear();
    Sheet::dismiss();
}

RARIV_INSTALLED(ImportSheet::seams())
