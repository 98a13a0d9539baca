#pragma once
// The right-hand pane of the open vault's window: everything about the chosen row. For an item a
// scrolling column of its header, chips, health problems with their fixes, bank check, fields with
// copy and reveal, live one-time code, file, notes, sharing, where it was saved from, earlier
// passwords, its actions, a card's payments and an API key's sibling keys; for a share, request or
// link sharing's rows; for nothing a short hint. Every show builds the column from scratch and
// keeps no copy of the vault; after a change the session reloads and the main view shows the row
// again. Main thread only.
//
// The pane's owner is the main view (a MainViewHost), held weakly: a task that ends after the main
// view went changes what it changed, but selects nothing and offers no Undo.
#include "app/main/Row.h"
#include "core/logins/VaultHealthProblem.h"
#include "design/surfaces/QNKitView.h"
#include "design/tokens/QNType.h"
#include "detail/DetailSeams.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

class MainViewHost;
class QScrollArea;
class QVBoxLayout;
class VaultSession;

class DetailView : public QNKitView<QWidget> {
    Q_OBJECT
public:
    static constexpr qreal panelWidth = 440;
    // The width wrapped rows of chips and buttons may use.
    static constexpr qreal inner = panelWidth - 2 * QNSpace::xl;

    // What a show reads of the open vault; the session's snapshot by default.
    struct Vault {
        std::function<QList<VaultEntry>()> entries;
        std::function<QList<VaultHealth::Finding>()> findings;
        std::function<QList<VaultHealth::Problem>(const VaultEntry&)> problems;
        std::function<QList<VaultPerson>(const VaultEntry&)> people;
        static Vault of(VaultSession& session);
        RARIV_SLOTS(entries, findings, problems, people)
    };

    // `owner` is the main view when it is one (a MainViewHost); the pane is its child.
    DetailView(VaultSession& session, DetailSeams seams, QWidget* owner = nullptr, QWidget* parent = nullptr);
    ~DetailView() override;

    void setVault(Vault vault) { m_vault = std::move(vault); }

    // Shows a row, or the hint for none. The same row again keeps revealed fields and does not
    // animate; another row hides every secret and slides in.
    using QWidget::show;
    void show(const std::optional<Row>& row);
    const std::optional<Row>& row() const { return m_row; }
    // The row's item, none for a share, request, link or nothing.
    std::optional<VaultEntry> entry() const;

    // --- Layout helpers ---
    struct Siblings {
        QString title;
        QList<VaultEntry> list;
    };
    // The live API keys that belong with this one: of its project when it has one, else of its
    // service; sorted by title (code points of the NFC text, stable).
    static Siblings siblings(const VaultEntry& entry, const QList<VaultEntry>& entries);
    // A stored field label as shown: "File" and "Size" have their own pairs, the rest goes through
    // the label table.
    static QString shownLabel(const QString& label);
    // The views wrapped into rows at a width: a view goes to a new row when the current one holds
    // a view and would grow past the width. One empty row for no views.
    static QList<QWidget*> flow(const QList<QWidget*>& views, qreal width, qreal spacing = QNSpace::s);
    // Widths only, for the rule above: the row of each view.
    static QList<int> flowRows(const QList<qreal>& widths, qreal width, qreal spacing = QNSpace::s);
    // One glass card of the views with hairlines between them.
    static QWidget* group(const QList<QWidget*>& views);
    // How many bullets stand for a masked value: its length within 8…16.
    static int bulletCount(qsizetype length);
    // A payment typed by hand ("Shop, amount currency, what for"), at a time.
    static VaultCardUse payment(const QString& text, double at);

    // --- Actions (each does nothing unless an item is shown) ---
    void toggle(const QString& label);
    void copyField(const QString& label);
    void copyDotenv();
    QCoro::Task<void> checkKey(QPointer<QWidget> control);
    void checkPassword();
    QCoro::Task<void> newPassword();
    QCoro::Task<void> keepThisOne();
    QCoro::Task<void> toggleFavourite();
    QCoro::Task<void> toggleTravel();
    QCoro::Task<void> toggleFamily();
    void openSibling(const QUuid& id);
    // Asks for a payment; addUse(text) adds the answer.
    void addUse();
    QCoro::Task<void> addUse(const QString& text);
    // Asks where to save the payments; exportUsesTo writes them, warning over the window on failure.
    void exportUses();
    bool exportUsesTo(const QString& path);
    void edit();
    void share();
    void trash();
    void putBack();
    void restorePressed();
    void twoStepGuide();
    void scanScreenQR();
    void stopSharing(const QString& personId);

    // The main view that owns the pane, while it exists; the session the pane reads.
    MainViewHost* owner() const;
    VaultSession& session() const { return m_session; }

    // For tests and the demo.
    QWidget* body() const { return m_body; }
    QScrollArea* scroll() const { return m_scroll; }
    // The column's sections, top to bottom (the hint's stack alone when nothing is shown).
    const QList<QWidget*>& sections() const { return m_sections; }
    const QSet<QString>& revealed() const { return m_revealed; }
    bool slidIn() const { return m_slideIn; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    void showContent(const std::optional<Row>& row);
    void showHint();
    void showItem(const VaultEntry& entry);
    void lay(const QList<QWidget*>& views, QWidget* header);
    QWidget* header(const VaultEntry& entry);
    QWidget* chips(const VaultEntry& entry, const QList<VaultHealth::Problem>& problems);
    QWidget* problemCard(const QList<VaultHealth::Problem>& problems);
    QWidget* fieldRow(const VaultRecord::Field& field);
    QWidget* fieldCard(const VaultEntry& entry);
    QList<QWidget*> sharedWith(const VaultEntry& entry);
    QList<QWidget*> siblingKeys(const VaultEntry& entry);
    QWidget* actions(const VaultEntry& entry);
    QList<QWidget*> usage(const VaultEntry& entry);
    void act(const DetailSeams::Act& handler);
    QCoro::Task<std::optional<VaultEntry>> saveFlipped(std::optional<bool> VaultRecord::*flag);

    VaultSession& m_session;
    DetailSeams m_seams;
    Vault m_vault;
    SeamSlots::Held m_held; // the pane's seams and vault, for the wiring walk while it lives
    QPointer<QWidget> m_owner;
    std::optional<Row> m_row;
    QScrollArea* m_scroll;
    QWidget* m_body;
    QList<QWidget*> m_sections;
    QSet<QString> m_revealed;
    bool m_slideIn = true;
    QColor m_ground;
};
