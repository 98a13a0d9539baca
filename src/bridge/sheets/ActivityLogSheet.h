#pragma once
// What other apps used from the Rariv through the bridge, and when: the newest 40 lines of the
// activity log, read once when the sheet is made. It never shows what was handed out, and has no
// filter, search or way to clear the log. Main thread only.
#include "app/views/Sheet.h"
#include "bridge/log/VaultActivity.h"

#include <QDateTime>

class ActivityLogSheet : public Sheet {
    Q_OBJECT
public:
    static constexpr qreal width = 560;
    static constexpr int most = 40;

    explicit ActivityLogSheet(const QList<VaultActivity>& lines, const QDateTime& now = QDateTime::currentDateTime());

    // The sheet over the window (on its own without one), from the process's log.
    static ActivityLogSheet* openOver(QWidget* over);

    // The action's text: what was done, and the title in quotation marks when there is one.
    static QString action(const VaultActivity& line);

    int rows() const { return m_rows; }

private:
    int m_rows = 0;
};
