#pragma once
// Why the Trash backup can't work yet, and how to let it: shown the first time the engine finds
// the Trash folder unreadable. Linux asks no permission of its own to read one's Trash; what locks
// the backup out is the folder's owner or permissions, so the sheet names the folder and opens it
// in the file manager. Made once: it does not change while it is open.
#include "app/views/Sheet.h"

class QNButton;
class QNChip;
class QNWrapLabel;

class FolderAccessSheet : public Sheet {
    Q_OBJECT
public:
    // `trashFolder` is the folder the Trash's items lie in.
    explicit FolderAccessSheet(const QString& trashFolder);

    static void presentOver(QWidget* over);
    // Whether the Trash's items folder can be opened; any failure is no.
    static bool canOpenTrash(const QString& trashFolder);
    // The folder the file manager shows: the nearest that can be opened, counting from the Trash's
    // items folder upwards, so the one to mend is in view.
    static QString folderToShow(const QString& trashFolder);
    // "~/…" for a path in the home folder, else the path.
    static QString tilde(const QString& path);

    bool showsAccess() const { return m_access; }
    QNChip* addedChip() const { return m_chip; }
    QNButton* mainButton() const { return m_main; }
    QNButton* notNowButton() const { return m_notNow; }

public Q_SLOTS:
    void openSettings();

private:
    FolderAccessSheet(const QString& trashFolder, bool access);
    static QWidget* step(const QString& number, const QString& text);

    QString m_trash;
    bool m_access;
    QNChip* m_chip = nullptr;
    QNButton* m_main = nullptr;
    QNButton* m_notNow = nullptr;
};
