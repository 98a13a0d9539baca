#pragma once
// Items, a stand-in main view and a pane in a window for the detail pane's tests. The pane reads
// the vault from a table the test writes; tests against the store give it the real session.
#include "app/main/MainViewHost.h"
#include "app/session/VaultSession.h"
#include "text/VaultL.h"
#include "support/English.h"
#include "support/ViewCheck.h"
#include "text/VaultTime.h"
#include "design/display/VaultChip.h"
#include "design/tokens/QNBlend.h"
#include "detail/DetailView.h"
#include "platform/WaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QUuid>
#include <QWidget>
#include <gtest/gtest.h>

namespace detailtest {

using Kind = VaultRecord::Kind;
using Field = VaultRecord::Field;
using Problem = VaultHealth::Problem;

inline VaultEntry item(Kind kind, const QString& title, QList<Field> fields = {})
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.space = QStringLiteral("vault");
    e.from = QStringLiteral("vault");
    e.version = 1;
    e.updated = 800000000;
    e.record = VaultRecord(kind, title, fields, QString(), std::nullopt);
    return e;
}

inline VaultEntry login(const QString& title, const QString& password = QStringLiteral("hunter2!"),
    const QString& site = QStringLiteral("https://example.org"))
{
    return item(Kind::login, title,
        {Field(QStringLiteral("Username"), QStringLiteral("sam@example.org")),
            Field(QStringLiteral("Password"), password, true), Field(QStringLiteral("Website"), site)});
}

inline VaultEntry apiKey(const QString& title, const std::optional<QString>& project = std::nullopt,
    const QString& value = QStringLiteral("sk-ant-0123456789abcdefghijklmn"))
{
    VaultEntry e = item(Kind::secret, title,
        {Field(QStringLiteral("Name"), title.toUpper().replace(QLatin1Char(' '), QLatin1Char('_'))),
            Field(QStringLiteral("Value"), value, true)});
    e.record.project = project;
    return e;
}

using test::waitFor;

// The main view as the pane sees it: what it lists, and what the pane asked of it.
class Host : public QWidget, public MainViewHost {
public:
    QList<QUuid> listed;
    QList<QUuid> selected;
    QStringList undoMessages;
    Undo lastUndo;
    void select(const QUuid& id) override { selected.append(id); }
    void selectKey(const QString&) override {}
    void offerUndo(const QString& message, Undo undo) override
    {
        undoMessages.append(message);
        lastUndo = std::move(undo);
    }
    void choose(const Shelf&) override {}
    void startSearch(const QString&) override {}
    bool hasRows() const override { return !listed.isEmpty(); }
    bool hasRow(const QUuid& id) const override { return listed.contains(id); }
};

// A vault the test writes: entries, findings, and who each item is shared with.
struct Table {
    QList<VaultEntry> entries;
    QList<VaultHealth::Finding> findings;
    QHash<QUuid, QList<VaultPerson>> people;

    DetailView::Vault vault() const
    {
        const Table* t = this;
        return {
            [t] { return t->entries; },
            [t] { return t->findings; },
            [t](const VaultEntry& e) {
                QList<Problem> out;
                for (const VaultHealth::Finding& f : t->findings)
                    for (const VaultEntry& x : f.entries)
                        if (x.id == e.id)
                            out.append(f.problem);
                return out;
            },
            [t](const VaultEntry& e) { return t->people.value(e.id); },
        };
    }
};

// A pane in a window of its own, owned by a stand-in main view.
struct Pane {
    Host host;
    DetailView* view;
    Pane(VaultSession& session, const Table& table, DetailSeams seams = {})
    {
        host.resize(DetailView::panelWidth, 900);
        view = new DetailView(session, std::move(seams), &host, &host);
        view->setVault(table.vault());
        view->setGeometry(0, 0, int(DetailView::panelWidth), 900);
        host.show();
    }
    void show(const VaultEntry& e) { view->show(Row::ofEntry(e)); }
    // The main window's own ground behind the pane, which shows through its dark glass: pictures
    // then have the colours a person sees.
    void overTheWindowsGround() { QNBlendBackdrop::fill(&host); }
    // The view check for pictures of the pane: the test items' names stay as written in Arabic,
    // and "Saved from" stays English in every language.
    static test::ViewCheck check()
    {
        test::ViewCheck c;
        c.latin << QStringLiteral("re:Saved from .*") << QStringLiteral("re:[A-Z][a-z]{2} \\d{1,2}, \\d{4}") << QStringLiteral("re:(Anthropic production|Stripe live|Mail relay|Shop)")
                << QStringLiteral("re:(Sam Lee|Monzo Bank Ltd|Everyday|Family mail|Garden club|Travel)")
                << QStringLiteral("re:[a-z]+( [a-z]+){3}");
        return c;
    }
    template <class T = QWidget> T* find(const QString& name) const
    {
        return view->body()->findChild<T*>(name);
    }
    QStringList texts(const QString& name) const
    {
        QStringList out;
        for (QLabel* l : view->body()->findChildren<QLabel*>(name))
            out.append(l->text());
        return out;
    }
    QStringList chips() const;
    // Titles of the text buttons and accessible names of the switches in the action area.
    QStringList actions() const;
};

inline QStringList Pane::chips() const
{
    QStringList out;
    for (VaultChip* c : view->body()->findChildren<VaultChip*>())
        out.append(c->label()->text());
    return out;
}

inline QStringList Pane::actions() const
{
    QStringList out;
    if (QWidget* area = find(QStringLiteral("actions")))
        for (QAbstractButton* b : area->findChildren<QAbstractButton*>())
            out.append(b->objectName());
    return out;
}

inline QSet<QString> names(const QList<QWidget*>& widgets)
{
    QSet<QString> out;
    for (QWidget* w : widgets)
        out.insert(w->objectName());
    return out;
}

using English = test::English;

} // namespace detailtest
