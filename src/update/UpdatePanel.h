#pragma once
// The small panel that stands while an update installs: a turning indicator, "Updating…" and a
// line saying the app reopens by itself. It cannot be closed; the updater closes it.
#include "design/surfaces/QNKitView.h"

#include <QWidget>

class QLabel;

class UpdatePanel : public QNKitView<QWidget> {
    Q_OBJECT
public:
    explicit UpdatePanel(QWidget* parent = nullptr);

    QString heading() const;
    QString detail() const;

protected:
    void paintStep() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_heading;
    QLabel* m_detail;
};
