#pragma once
// "Sort into projects": the person names their projects, businesses or clients, the sheet finds
// every item of their own vault that mentions one, and files them under it with one Undo in the
// main view.
//
// Other sheets reach it through openOver(window): it finds the main view for the Undo itself.
#include "app/views/Sheet.h"
#include "core/records/VaultEntry.h"

#include <QCoroTask>
#include <QPointer>

class MainViewHost;
class QLineEdit;
class QNButton;

class ProjectsSheet : public Sheet {
    Q_OBJECT
public:
    struct Planned {
        VaultEntry entry;
        QString project;
    };

    explicit ProjectsSheet(MainViewHost* owner);
    // Builds, fills and presents the sheet over the window. Without an owner the Undo goes to the
    // application's main view, when one is shown.
    static ProjectsSheet* openOver(QWidget* over, MainViewHost* owner = nullptr);

    // The typed names: split at Latin and Arabic commas, trimmed of blanks (not line breaks),
    // empty pieces dropped, typed order and repeats kept.
    static QStringList names(const QString& text);
    // What filing would change: each own, untrashed, unshared item under the first name it
    // mentions, unless it is already filed under exactly that name.
    static QList<Planned> match(const QList<VaultEntry>& entries, const QStringList& names);
    // Every project the entries name, without repeats, in text order, joined by ", ".
    static QString prefill(const QList<VaultEntry>& entries);

    QLineEdit* namesField() const { return m_names; }
    QWidget* list() const { return m_list; }
    QNButton* mainButton() const { return m_mainButton; }
    const QList<Planned>& plan() const { return m_plan; }

public Q_SLOTS:
    void findMatches();
    QCoro::Task<void> apply();

private:
    void showPlan(bool typed);

    QLineEdit* m_names;
    QWidget* m_list;
    QNButton* m_mainButton;
    QList<Planned> m_plan;
    MainViewHost* m_owner;
    QPointer<QObject> m_ownerAlive;
};
