#pragma once
// The sheet "Tidy up your Rariv": the tidy-up plan of the open vault, one ticked row per merge and
// per rename. One press makes the ticked changes (merged records saved over the kept copies, the
// other copies moved to the Trash, tidied names saved) and offers Undo on the main view, which
// puts the copies back first and then the records as they were. The plan is made once, when the
// sheet opens. Main thread only.
#include "app/views/Sheet.h"
#include "health/VaultTidy.h"
#include "healthviews/HealthSheets.h"

#include <QCoroTask>
#include <QList>
#include <utility>

class QCheckBox;
class QNButton;
class QScrollArea;
class VaultSession;

class TidySheet : public Sheet {
    Q_OBJECT
public:
    TidySheet(VaultSession& session, VaultTidy::Plan plan, MainViewHost* owner = nullptr);

    // The plan of the session's entries in a new sheet over the window; the Undo goes to `owner`, by default the main
    // window's main view.
    static TidySheet* openOver(QWidget* over, MainViewHost* owner = nullptr);
    static TidySheet* openOver(QWidget* over, VaultSession& session, MainViewHost* owner);

    // The list's height for a number of rows: 46 each and 40 more, at most 360.
    static int listHeight(int rows);
    // The Undo bar's text for the merges and renames made and the copies moved to the Trash.
    static QString undoText(int merges, int trashed, int renames);

    // Recounts the ticked rows and retitles the main button.
    void ticked();
    // The main button's work; ends when the changes are made or one failed.
    QCoro::Task<void> tidy();

    const VaultTidy::Plan& plan() const { return m_plan; }
    const QList<QCheckBox*>& mergeTicks() const { return m_mergeTicks; }
    const QList<QCheckBox*>& renameTicks() const { return m_renameTicks; }
    QNButton* mainButton() const { return m_mainButton; }
    QNButton* closeButton() const { return m_closeButton; }
    QScrollArea* list() const { return m_list; }

private:
    std::pair<QWidget*, QCheckBox*> row(const QString& title, const QString& detail, const VaultRecord& record);

    VaultSession& m_session;
    VaultTidy::Plan m_plan;
    HealthSheets::Owner m_owner;
    QList<QCheckBox*> m_mergeTicks;
    QList<QCheckBox*> m_renameTicks;
    QNButton* m_mainButton = nullptr;
    QNButton* m_closeButton = nullptr;
    QScrollArea* m_list = nullptr;
    bool m_working = false;
};
