#pragma once
// The progress panel of a long job in a sheet: an orb while it runs, the item being worked on with
// "<verb> <done> of <of>", and at the end a check mark, a result line and the total counted up.
// Owners add it hidden and call start(), update(), finish() and stop(). Main thread only.
#include "design/surfaces/QNKitView.h"

#include <optional>

class IconTile;
class QLabel;
class QNCard;
class QNOrbLoader;
class WrapLabel;

class ActivityView : public QWidget {
    Q_OBJECT
public:
    ActivityView();

    void start(const QString& title, const QString& detail);
    // `verb` is already in the interface language; with `of` below 1 the count shows the verb alone.
    void update(int done, int of, const QString& on, const QString& verb);
    void finish(const QString& title, std::optional<int> count, const QString& detail);
    void stop();

    QNOrbLoader* orb() const { return m_orb; }
    IconTile* tile() const { return m_tile; }
    WrapLabel* title() const { return m_title; }
    WrapLabel* detail() const { return m_detail; }
    QLabel* count() const { return m_count; }
    QLabel* total() const { return m_total; }

private:
    QNCard* m_panel;
    IconTile* m_tile;
    QNOrbLoader* m_orb;
    WrapLabel* m_title;
    WrapLabel* m_detail;
    QLabel* m_count;
    QLabel* m_total;
    QString m_symbol;
};
