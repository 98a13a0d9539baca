/*
 * Shows one of two sheets, chosen by whether the Trash folder can be opened: a short confirmation
 * with a Done button, or three steps with the folder's path and a button that shows it in the file
 * manager. Access is tested once, when the sheet is made, and the result fixes the title, text and
 * buttons. After mending the folder the person needs a new sheet to see the confirmation.
 */
#include "trash/views/FolderAccessSheet.h"

#include "app/views/UI.h"
#include "text/VaultL.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "design/display/QNWrapLabel.h"
#include "platform/apps/FileManager.h"
#include "trash/control/TrashBackupControl.h"
#include "trash/engine/TrashBackup.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

using VaultL::lt;

} // namespace

// Tests access here and passes the answer on, because the base class needs it for the title and
// text before any member is set.
FolderAccessSheet::FolderAccessSheet(const QString& trashFolder)
    : FolderAccessSheet(trashFolder, canOpenTrash(trashFolder))
{ }

// Takes the answer as given and does not test the folder, so either form can be built whatever the
// folder's real state.
FolderAccessSheet::FolderAccessSheet(const QString& trashFolder, bool access)
    : Sheet(640,
        access ? lt("Rariv can read the Trash", "تستطيع الخزنة قراءة سلة المهملات")
               : lt("Let Rariv back up your Trash", "اسمح للخزنة بنسخ سلة مهملاتك احتياطياً"),
        access ? lt("Rariv can now back up your Trash. It opens only the Trash, nothing else on this computer.",
            "تستطيع الخزنة الآن نسخ سلة مهملاتك احتياطياً. لا تفتح إلا سلة المهملات، ولا شيء آخر على هذا "
            "الحاسوب.")
               : lt("Rariv can't open the Trash folder on this computer. The folder should be yours and open to you "
                    "alone; a changed owner or permissions keep Rariv out. Mend it, then come back.",
                   "لا تستطيع الخزنة فتح مجلد سلة المهملات على هذا الحاسوب. يجب أن يكون المجلد ملكك ومفتوحاً لك "
                   "وحدك؛ تغيير مالكه أو أذوناته يمنع الخزنة من الوصول إليه. أصلحه، ثم عُد."),
        false)
    , m_trash(trashFolder)
    , m_access(access)
{
    if (m_access) {
        m_chip = new QNChip(lt("Readable", "مقروءة"), QStringLiteral("checkmark"));
        m_chip->setOn(true);
        // The chip only shows a state, so it is switched on and then disabled to keep clicks from
        // changing it.
        m_chip->setEnabled(false);
        m_chip->setToolTip(lt("Quenor Rariv can read the Trash folder", "يستطيع Quenor Rariv قراءة مجلد سلة المهملات"));
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(int(QNSpace::s));
        rowLayout->addWidget(m_chip);
        rowLayout->addStretch(1);
        add(row, std::nullopt, true);
        m_main = new QNButton(lt("Done", "تم"), QNButton::Kind::primary);
        m_main->setToolTip(lt("Close", "أغلق"));
        connect(m_main, &QAbstractButton::clicked, this, &FolderAccessSheet::dismiss);
        addButtons({m_main});
        // Done is the only button here, so it serves as both the main and the cancel button.
        markCancel(m_main);
        fit();
        // The granted form ends here; m_notNow and the steps belong to the other form alone.
        return;
    }

    auto* steps = new QWidget;
    auto* stack = new QVBoxLayout(steps);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(int(QNSpace::s));
    stack->addWidget(
        step(VaultL::n(1), lt("Open the Trash folder with the button below.", "افتح مجلد سلة المهملات بالزر أدناه.")));
    stack->addWidget(step(VaultL::n(2),
        lt("Make sure the folder below is yours and that you may open it, for example with chmod u+rwx in a "
           "terminal.",
            "تأكّد أن المجلد أدناه ملكك وأنك تستطيع فتحه، مثلاً بالأمر chmod u+rwx في الطرفية.")));
    stack->addWidget(step(VaultL::n(3),
        lt("Come back. Rariv backs up what's in the Trash, locked, and empties only what it has checked.",
            "عُد. تنسخ الخزنة ما في سلة المهملات احتياطياً، مقفلاً، ولا تُفرغ إلا ما فحصته.")));
    add(steps, QNSpace::m, true);

    // A path reads left to right in either language.
    auto* path = new QNWrapLabel(QStringLiteral("\u2066") + tilde(trashFolder) + QStringLiteral("\u2069"),
        QNType::mono(QNType::Role::footnote, QFont::Normal), QN::text2(), 2);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label shortens the home folder to ~, so the tooltip gives the path in full.
    path->setToolTip(trashFolder);
    add(path, 14, true);
    add(new QNWrapLabel(lt("Rariv opens only the Trash. Nothing else on this computer is read or changed.",
                            "لا تفتح الخزنة إلا سلة المهملات. لا يُقرأ أو يُغيَّر أي شيء آخر على هذا الحاسوب."),
            QNType::font(QNType::Role::footnote), QN::text3(), 2),
        std::nullopt, true);

    m_notNow = new QNButton(lt("Not now", "ليس الآن"));
    m_notNow->setToolTip(lt(
        "Close. The Computer Trash place keeps the button for later", "أغلق. يبقى الزر في مهملات الحاسوب لوقت لاحق"));
    connect(m_notNow, &QAbstractButton::clicked, this, &FolderAccessSheet::dismiss);
    m_main = new QNButton(lt("Open the Trash folder", "افتح مجلد سلة المهملات"), QNButton::Kind::primary);
    m_main->setToolTip(lt("Show the Trash folder in the file manager", "اعرض مجلد سلة المهملات في مدير الملفات"));
    connect(m_main, &QAbstractButton::clicked, this, &FolderAccessSheet::openSettings);
    addButtons({m_notNow, m_main});
    // Cancelling means Not now, which closes the sheet without opening the file manager.
    markCancel(m_notNow);
    fit();
}

void FolderAccessSheet::presentOver(QWidget* over)
{
    // Uses the constructor that tests access, so each call shows the state of the folder at that
    // moment.
    auto* sheet = new FolderAccessSheet(TrashBackupControl::shared().trashFolder());
    sheet->Sheet::present(over);
}

bool FolderAccessSheet::canOpenTrash(const QString& trashFolder)
{
    return TrashBackup::access(trashFolder) == TrashBackup::Access::granted;
}

// Climbs from the Trash folder to the nearest folder that can be opened, since the file manager
// could show nothing useful of a closed one. If /home/ann/Trash/files is closed but
// /home/ann/Trash is open, the latter is shown.
QString FolderAccessSheet::folderToShow(const QString& trashFolder)
{
    // Cleaning removes a trailing slash, with which the first step up would give the same folder
    // again.
    QString folder = QDir::cleanPath(trashFolder);
    while (TrashBackup::access(folder) != TrashBackup::Access::granted) {
        const QString up = QFileInfo(folder).path();
        // The root is its own parent, so the climb ends there and returns it even when access is
        // not granted.
        if (up == folder)
            break;
        folder = up;
    }
    return folder;
}

QString FolderAccessSheet::tilde(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash is part of the test so that only whole folder names match: with home /home/ann,
    // /home/ann/x becomes ~/x while /home/ann2/x stays as it is.
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// Opens the file manager, not a settings page, and then closes the sheet; nothing here waits for
// the folder to be mended.
void FolderAccessSheet::openSettings()
{
    FileManager::showFolder(folderToShow(m_trash));
    dismiss();
}

// Builds one numbered row: the figure keeps its own width and the text takes the rest. Both are
// aligned to the top, so the number stays beside the first line when the text wraps.
QWidget* FolderAccessSheet::step(const QString& number, const QString& text)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* figure
        = new QNWrapLabel(number, QNType::number(QNType::Role::footnote, QFont::DemiBold), QN::accentText(), 1);
    auto* words = new QNWrapLabel(text, QNType::body(), QN::text(), 2);
    // The footnote digit sits on the body line's baseline.
    const int drop = QFontMetrics(QNType::body()).ascent() - QFontMetrics(figure->font()).ascent();
    // The smaller font has the smaller ascent, so the figure is pushed down by the difference:
    // ascents of 15 and 12 give 3 pixels. A negative difference counts as 0.
    figure->setContentsMargins(0, std::max(0, drop), 0, 0);
    layout->addWidget(figure, 0, Qt::AlignTop);
    layout->addWidget(words, 1, Qt::AlignTop);
    return row;
}
