#pragma once
// The sheet "Bring in API keys": the person pastes a page of notes or a .env file, or chooses a
// .env, text, CSV or Excel file; the sheet finds the keys with VaultKeys, shows them by project
// with their providers' logos and how many are new, hidden, changed or already here, then locks
// the new and changed ones into the vault (a changed key keeps its old value in its history).
// Afterwards it reminds the person to delete the note, or offers to move the chosen file to the
// Trash, since the file still holds the keys in plain text.
//
// The main button tells the states apart: "Find the keys" (empty), "Lock them in" (found),
// disabled while locking in, then "Done" or "Move the file to the Trash". Main thread only.
#include "app/views/Sheet.h"
#include "core/apikeys/VaultKeys.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QNButton;
class VaultSession;
class WrapLabel;
class MainViewHost;

class KeysSheet : public Sheet {
    Q_OBJECT
public:
    enum class State { empty, found, locking, done };

    // What the sheet reaches outside itself. An empty slot: letter tiles for logos, no shelf switch.
    struct Seams {
        std::function<std::optional<QPixmap>(const QString& provider, int side)> serviceLogo;
        // The main view of the window the sheet is attached to, when it shows one.
        std::function<MainViewHost*(QWidget* window)> mainView;
        RARIV_SLOTS(serviceLogo, mainView)
    };
    static Seams& seams();

    explicit KeysSheet(VaultSession& session);
    ~KeysSheet() override;

    // A new sheet over the window, for the open vault; none while it is locked.
    static KeysSheet* openOver(QWidget* over);
    static KeysSheet* openOver(QWidget* over, VaultSession& session);
    // Plugs openOver() into the application menu's "Bring In API Keys…".
    static void install();

    // Puts the text into the paste box and finds its keys, as the main button would.
    void read(const QString& text);
    // The project field's text trimmed of blanks and tabs, or "Imported".
    QString defaultProject() const;

    // The three actions. go() finds (nothing found yet) or locks in; the task ends when it did.
    void chooseFile();
    QCoro::Task<void> go();
    QCoro::Task<void> trashFile();
    // Reads a chosen file and shows what it holds (what choosing one in the file panel does).
    void readFile(const QString& path);

    State state() const { return m_state; }
    const QList<VaultKeys::Found>& found() const { return m_found; }
    std::optional<QString> file() const { return m_file; }
    QPlainTextEdit* pasteBox() const { return m_paste; }
    QLineEdit* projectField() const { return m_project; }
    WrapLabel* summary() const { return m_summary; }
    QWidget* preview() const { return m_preview; }
    QNButton* mainButton() const { return m_mainButton; }

private:
    enum class Press { go, close, trash };

    void showFound(QList<VaultKeys::Found> found);
    void showPreview(const QStringList& providers);
    void setMain(const QString& title, Press press);
    void textChanged();
    QCoro::Task<void> lockIn();

    VaultSession& m_session;
    QPlainTextEdit* m_paste;
    QLineEdit* m_project;
    WrapLabel* m_summary;
    QWidget* m_preview;
    QNButton* m_mainButton;
    QList<VaultKeys::Found> m_found;
    std::optional<QString> m_file;
    State m_state = State::empty;
    Press m_press = Press::go;
    // Keys saved since the session last refreshed (by match key). A retry after a failure plans
    // against a session that doesn't hold them yet; these are skipped, never saved twice.
    QSet<QString> m_saved;
};
