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
// points apart, from the reading start, and the free part after them. The first bar shown in a
// run fills in from the reading start; every later one is drawn full at once.
class StorageBar : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit StorageBar(StoragePlace place, QWidget* parent = nullptr);
    ~StorageBar() override;
    static constexpr qreal gap = 3;
    static constexpr int barHeight = 16;
    static constexpr double fillTime = 0.7; // seconds
    // Where each drawn segment lies in left-to-right terms for a bar of this width.
    static QList<std::pair<QRectF, StorageSegment>> layout(const StoragePlace& place, qreal width, qreal height);
    // Where the free part starts (left-to-right terms), or none when the place has no free figure
    // or the segments leave no room.
    static std::optional<qreal> freeStart(const StoragePlace& place, qreal width);
    // The tooltip at a point of the bar (widget terms): a segment's, the free part's, or the place's name.
    QString tipAt(QPointF at) const;
    // The share of the bar's width painted so far (1 once the fill has played or when it doesn't).
    double reveal() const { return m_reveal; }
    // Lets the next bar play its fill again, as the first of a run does.
    static void resetFillForTesting();
    QSize sizeHint() const override { return {300, barHeight}; }

protected:
    void paintStep() override { }
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    StoragePlace m_place;
    double m_reveal = 1;
    bool m_revealed = false;
    class QTimer* m_filling = nullptr;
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
