#pragma once
// The dashboard's card about room in the cloud: how much of the allowance is used and free, a bar of
// one coloured segment per space, a legend naming each with its size and share, and how many
// projects the code sibling app keeps backed up. It rebuilds when the overview's figures change.
#include "app/views/Card.h"
#include "dashboard/CloudStorage.h"

#include <functional>

class QVBoxLayout;

// The eight slot colours and the free colour.
namespace StorageColor {
QNColor slot(int slot);
}

// The segmented bar: counted segments by their share of the total, at least 3 points each, 3
// points apart, from the reading start.
class StorageBar : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit StorageBar(StoragePlace place, QWidget* parent = nullptr);
    static constexpr qreal gap = 3;
    // Where each drawn segment lies in left-to-right terms for a bar of this width.
    static QList<std::pair<QRectF, StorageSegment>> layout(const StoragePlace& place, qreal width, qreal height);
    QSize sizeHint() const override { return {300, 10}; }

protected:
    void paintStep() override { }
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

private:
    StoragePlace m_place;
};

class StorageCard : public Card {
    Q_OBJECT
public:
    // `filesInstalled` answers whether the files sibling app takes its links on this computer.
    explicit StorageCard(StorageOverview& overview = StorageOverview::shared(),
        std::function<bool()> filesInstalled = {}, QWidget* parent = nullptr);
    void rebuild();
    // The files app's storage page, opened through the desktop's link handler.
    static QUrl filesStorage();
    // "Quenor Drisk keeps 3 projects backed up in this space."
    static QString backupLine(int repos);

private:
    QWidget* filesRow();
    void openFiles();
    StorageOverview& m_overview;
    std::function<bool()> m_filesInstalled;
    QVBoxLayout* m_stack;
};
