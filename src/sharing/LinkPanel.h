#pragma once
// What the detail pane shows for a one-time link the person sent: its title, the item it was made
// from, when it was sent, where it stands, whether the recipient asked for it again, and the
// buttons to stop it or to send a new one.
#include "core/account/SentLink.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace LinkPanel {

// The views top to bottom. `owner` is the main view: sheets and toasts go over its window.
QList<QWidget*> rows(const SentLink& link, QWidget* owner);
// The state line's text for a link.
QString stateText(const SentLink& link);

} // namespace LinkPanel

// The target of a panel's buttons. It is a child of the row that holds them, so it lives exactly as
// long as the buttons that call it, however many panels are built meanwhile.
class LinkActions : public QObject {
    Q_OBJECT
public:
    LinkActions(SentLink link, QWidget* owner, QObject* parent);

    const SentLink& link() const { return m_link; }

public Q_SLOTS:
    // Stops the link (no confirmation), reloads the session and says so; failures are a warning.
    QCoro::Task<void> cancel();
    // A new link for the same item, when the item is still in the vault.
    void again();

private:
    SentLink m_link;
    QPointer<QWidget> m_owner;
};
