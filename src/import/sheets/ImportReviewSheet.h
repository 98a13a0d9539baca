#pragma once
// The two steps through which a password export comes in with the person's say: "Check the
// columns" (what each column of the file holds, with a few sample values; passwords as bullets),
// then "Decide what comes in" (the file's logins and notes grouped against the vault, each with a
// badge and a choice), and bringing the chosen ones in. Nothing is saved before the last press and
// nothing in the vault is removed. A retry after a failed save skips what the failed try saved.
// Main thread only.
#include "app/views/Sheet.h"
#include "core/import/VaultImportColumns.h"
#include "core/import/VaultImportItem.h"
#include "core/import/VaultImportReview.h"

#include <QCoroTask>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

class QNButton;
class QNSegmented;
class VaultSession;
class WrapLabel;

class ImportReviewSheet : public Sheet {
    Q_OBJECT
public:
    using Done = std::function<void(int count)>;
    static constexpr int mostCards = 300;

    // None (nothing shown) when the text has no data row under its header; otherwise the sheet,
    // presented over the window. `done` hears the number of records added and entries updated,
    // after the sheet has closed; Cancel never calls it.
    static ImportReviewSheet* present(const QString& text, const QString& fileName, QWidget* over, Done done);
    static ImportReviewSheet* present(
        const QString& text, const QString& fileName, QWidget* over, Done done, VaultSession& session);
    // The same from the rows VaultImport::rows read (`cutShort`: it lost an unfinished last row).
    static ImportReviewSheet* present(QList<QStringList> rows, bool cutShort, const QString& fileName, QWidget* over,
        Done done, VaultSession& session);

    // The actions, as the buttons and pop-ups run them. next() moves on from the columns, or
    // brings in from the review (the task ends when saving did).
    QCoro::Task<void> next();
    void back();
    void columnChanged(int column, VaultImportColumns::Target target);
    void setFilter(int filter);
    void choose(int item, VaultImportItem::Choice choice);

    int step() const { return m_step; }
    int filter() const { return m_filter; }
    int repeats() const { return m_repeats; }
    const QList<VaultImportColumns::Target>& mapping() const { return m_mapping; }
    // The review's items, kept as the rows they come from; item() makes one with its records.
    const QList<VaultImportReview::Placed>& items() const { return m_items; }
    VaultImportItem item(int index) const;
    QWidget* content() const { return m_content; }
    WrapLabel* countLine() const { return m_countLine; }
    QNButton* mainButton() const { return m_mainButton; }
    QNButton* backButton() const { return m_backButton; }
    // The review's row cards and closing line as shown now.
    int cardCount() const;
    QString closingLine() const;

private:
    ImportReviewSheet(QList<QStringList> rows, QString fileName, bool cutShort, Done done, VaultSession& session);
    void showColumns();
    void showReview();
    void paintReview();
    QWidget* row(int index);
    void updateCount();
    QCoro::Task<void> bringIn();
    void clearContent();
    void addContent(QWidget* view);
    QList<int> shown() const;
    VaultRecord recordAt(qsizetype row) const;

    VaultSession& m_session;
    QList<QStringList> m_rows;
    QList<VaultImportColumns::Target> m_mapping;
    QList<VaultImportReview::Placed> m_items;
    int m_repeats = 0;
    int m_filter = 1;
    int m_step = 2;
    QString m_fileName;
    bool m_cutShort = false;
    Done m_done;
    QWidget* m_content;
    WrapLabel* m_countLine;
    QNButton* m_backButton;
    QNButton* m_mainButton;
    bool m_saving = false;
    // What a failed try saved already, so that pressing again saves nothing twice.
    QList<VaultRecord> m_savedAdds;
    QSet<QUuid> m_savedUpdates;
};
