#pragma once
// What the main view shows where a folder has not filled a pane's slot: the detail pane's stand-in
// (the chosen row's words) and a plain empty state for the Overview and the backed-up Trash.
#include "app/main/Row.h"

#include <QWidget>
#include <optional>

class QNLabel;

class DetailStandIn : public QWidget {
public:
    explicit DetailStandIn(QWidget* parent);
    void showRow(const std::optional<Row>& row, double now);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QNLabel* m_title;
    QNLabel* m_sub;
};

// An empty state centred a third of the way down a view of its own.
QWidget* standInView(const QString& symbol, const QString& title, const QString& message, QWidget* parent);
