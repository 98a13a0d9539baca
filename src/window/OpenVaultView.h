#pragma once
// What an open vault shows until the full main view takes its place: the toolbar with a Lock
// button and the titles of the vault's items, in the session's order. It reads the session and
// is rebuilt by reload() on every change.
#include <QWidget>

class QListWidget;
class QNButton;
class VaultSession;
class WrapLabel;

class OpenVaultView : public QWidget {
    Q_OBJECT
public:
    explicit OpenVaultView(VaultSession& session, QWidget* parent = nullptr);

    // Shows the session's items again.
    void reload();
    // The entrance of the view.
    void arrive();

    QListWidget* list() const { return m_list; }
    QStringList titles() const;
    QNButton* lockButton() const { return m_lock; }

private:
    VaultSession& m_session;
    QListWidget* m_list;
    WrapLabel* m_heading;
    WrapLabel* m_empty;
    QNButton* m_lock;
};
