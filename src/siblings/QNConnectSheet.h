#pragma once
// The consent panel one of the maker's apps shows before it connects to another: both apps' icons
// joined by a link, an optional "checked" badge, the account the connection is made under, what
// the connecting app will be able to do, and "Not now" (Escape) or "Connect" (Return). run() shows
// it in a window-modal dialog and ends with the answer; picture() renders it for pictures.
#include "design/surfaces/QNKitView.h"
#include "siblings/QNConnect.h"

#include <QCoroTask>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QNButton;

class QNConnectSheet : public QNKitView<QWidget> {
    Q_OBJECT
public:
    static constexpr int width = 600;

    QNConnectSheet(QNConnectApp from, QNConnectApp to, QList<QNPermission> permissions,
        std::optional<QNConnectAccount> account, bool verified, QWidget* parent = nullptr);

    const QNConnectApp& from() const { return m_from; }
    const QNConnectApp& to() const { return m_to; }
    const std::optional<QNConnectAccount>& account() const { return m_account; }
    QNButton* connectButton() const { return m_connect; }
    QNButton* laterButton() const { return m_later; }
    QString title() const;
    // The dialog run() shows, while it runs.
    QDialog* panel() const { return m_panel; }

    // Called with the answer, true for connect.
    std::function<void(bool)> onAnswer;

    // Shows the sheet in a window-modal dialog over `over`'s window and ends with the answer.
    QCoro::Task<bool> run(QWidget* over);
    // The sheet under the light or dark look, laid out at its fitting size.
    QImage picture(bool dark);
    QSize size();

public Q_SLOTS:
    void connect();
    void later();

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    void answer(bool yes);

    QNConnectApp m_from;
    QNConnectApp m_to;
    std::optional<QNConnectAccount> m_account;
    QNButton* m_connect = nullptr;
    QNButton* m_later = nullptr;
    QPointer<QDialog> m_panel;
    QColor m_background;
};
