#pragma once
// The sheet "Send a one-time link": makes a link for one item, with no PIN or a 4- or 6-digit PIN
// drawn here, shows the link and the PIN, and offers ways to send the link. The link and the PIN
// live only in this sheet and are wiped when it closes; neither can be shown again.
#include "app/views/Sheet.h"
#include "core/records/VaultEntry.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class QLineEdit;
class QNButton;
class QNSegmented;

class LinkSheet : public Sheet {
    Q_OBJECT
public:
    explicit LinkSheet(VaultEntry entry);
    ~LinkSheet() override;

    // Makes the sheet for the entry and presents it over the window.
    static LinkSheet* present(const VaultEntry& entry, QWidget* over);

    // Opens mail and web addresses; tests put a recorder in its place.
    static std::function<void(const QUrl&)>& opener();

    // The PIN length of a segment: 0, 4 or 6 (no selection counts as none).
    static int pinLength(int segment);
    // n digits, each drawn uniformly from 0-9 with the secure random source.
    static QString drawPin(int length);

    // The message that goes with the link; it never holds the PIN.
    QString note() const;
    // The mail address: no recipient, "<title>, to see once" as subject, the note as body.
    QUrl mailAddress() const;

    const VaultEntry& entry() const { return m_entry; }
    QLineEdit* who() const { return m_who; }
    QNSegmented* pinChoice() const { return m_pinChoice; }
    QWidget* result() const { return m_result; }
    QNButton* mainButton() const { return m_mainButton; }
    const std::optional<QUrl>& link() const { return m_link; }
    const QString& pin() const { return m_pin; }

public Q_SLOTS:
    void dismiss() override;
    QCoro::Task<void> make();
    void copyLink();
    void email();
    void whatsApp();

private:
    void showResult();

    VaultEntry m_entry;
    QLineEdit* m_who;
    QNSegmented* m_pinChoice;
    QWidget* m_result;
    QNButton* m_mainButton;
    std::optional<QUrl> m_link;
    QString m_pin;
};
