#pragma once
// A small form for saving one new login by hand for a website or an app that was just seen: the
// site or app, the item's name, the user name and the password, with the same make and check
// buttons as the item editor. The caller gives what it already knows; the person types or pastes
// the password. present() is the one call any screen that sees a login needs.
#include "app/views/Sheet.h"
#include "core/records/VaultEntry.h"
#include "detail/EditorChecks.h"

#include "detail/ItemEditorParts.h"

#include <QCoroTask>
#include <optional>

class QLineEdit;
class VaultSession;

class SaveLoginSheet : public Sheet {
    Q_OBJECT
public:
    // `from` is the display name of the application the login was seen in.
    static SaveLoginSheet* present(
        const QString& site, bool isApp, const QString& username, const QString& from, QWidget* over);

    SaveLoginSheet(const QString& site, bool isApp, const QString& username, const QString& from,
        VaultSession& session);

    // The record the form stands for now, or the sentence that refuses it. `at` is seconds since
    // 2001-01-01 UTC.
    EditorChecks::Reading reading(double at) const;

    // Stores the login as a new item of the vault; true once stored, reloaded and closed.
    QCoro::Task<bool> saveNow();

    QLineEdit* siteField() const { return m_siteField; }
    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* userField() const { return m_userField; }
    QLineEdit* passwordField() const { return m_passwordField; }
    bool isApp() const { return m_isApp; }

    // The name a site's login gets unless the person gives another.
    static QString suggestedName(const QString& site, bool isApp);

public Q_SLOTS:
    void makePassword();
    void checkPassword();
    void save();

private:
    VaultSession& m_session;
    QLineEdit* m_siteField = nullptr;
    QLineEdit* m_nameField = nullptr;
    QLineEdit* m_userField = nullptr;
    QLineEdit* m_passwordField = nullptr;
    bool m_isApp = false;
    QString m_from;
    // Between presses: the item a save stored before its reload failed, and whether one is running.
    std::shared_ptr<EditorParts::SaveState> m_saving = std::make_shared<EditorParts::SaveState>();
};
