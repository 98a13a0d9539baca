#pragma once
// Asking someone for an item and answering what others ask: the detail rows of a request, the ask
// sheet, the choose sheet that shares an item once (and answers the request it came from), and
// request links from other apps and pages.
#include "app/views/Sheet.h"
#include "core/account/OnceShare.h"
#include "core/account/VaultRequest.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <optional>

class PeoplePicker;
class QComboBox;
class QLineEdit;

namespace RequestPanel {

// The views top to bottom; `mine` for a request this account made. Sheets and toasts go over the
// window of `owner`.
QList<QWidget*> rows(const VaultRequest& request, bool mine, QWidget* owner);

} // namespace RequestPanel

// The target of a request's buttons; a child of the row that holds them.
class RequestActions : public QObject {
    Q_OBJECT
public:
    RequestActions(VaultRequest request, QWidget* owner, QObject* parent);

public Q_SLOTS:
    // The choose sheet for the request's person and kind, answering this request.
    void choose();
    // Says no to the request (no confirmation), reloads and says so; failures are a warning.
    QCoro::Task<void> decline();

private:
    VaultRequest m_request;
    QPointer<QWidget> m_owner;
};

class AskSheet : public Sheet {
    Q_OBJECT
public:
    AskSheet(const QString& email, VaultRecord::Kind kind, std::optional<OnceShare> again);
    static AskSheet* present(QWidget* over, const QString& email = {}, VaultRecord::Kind kind = VaultRecord::Kind::card,
        std::optional<OnceShare> again = std::nullopt);

    // The kinds offered: every kind shown to people but file.
    static QList<VaultRecord::Kind> kinds();
    // The selected kind; card without a readable selection.
    VaultRecord::Kind kind() const;

    PeoplePicker* picker() const { return m_picker; }
    QComboBox* kindBox() const { return m_kind; }
    QLineEdit* note() const { return m_note; }

public Q_SLOTS:
    QCoro::Task<void> ask();

private:
    PeoplePicker* m_picker;
    QComboBox* m_kind;
    QLineEdit* m_note;
    std::optional<OnceShare> m_again;
};

class ChooseSheet : public Sheet {
    Q_OBJECT
public:
    ChooseSheet(VaultPerson person, VaultRecord::Kind kind, std::optional<VaultRequest> request,
        const std::optional<QString>& site, const std::optional<QString>& note);
    static ChooseSheet* present(QWidget* over, const VaultPerson& person, VaultRecord::Kind kind,
        const std::optional<VaultRequest>& request, const std::optional<QString>& site,
        const std::optional<QString>& note);

    // The items offered from the entries: the own vault's untrashed items of the kind, or, with
    // none of it, every untrashed item of the own vault that is not a file.
    static QList<VaultEntry> choicesFor(const QList<VaultEntry>& entries, VaultRecord::Kind kind);

    QComboBox* pick() const { return m_pick; }
    const QList<VaultEntry>& choices() const { return m_choices; }

public Q_SLOTS:
    // Shares the chosen item once, answers the request, reloads, then closes. After a failure a
    // second press repeats only the steps that had not gone through.
    QCoro::Task<void> send();

private:
    VaultPerson m_person;
    std::optional<VaultRequest> m_request;
    QComboBox* m_pick;
    QList<VaultEntry> m_choices;
    std::optional<QUuid> m_sharedItem; // shared once already, by an earlier press
    bool m_answered = false;
};

namespace RequestLink {

struct Read {
    QString to;
    VaultRecord::Kind kind = VaultRecord::Kind::card;
    std::optional<QString> site; // at most 60 characters as a person counts them
    std::optional<QString> note; // at most 200
    bool operator==(const Read&) const = default;
};

// The first `count` user-perceived characters of a text.
QString cut(const QString& text, int count);
// The link's values, none when "to" or "kind" is missing, the kind unknown or "file".
std::optional<Read> read(const QUrl& link);
// Opens the choose sheet for a request link over the window; a link that breaks a rule does nothing.
QCoro::Task<void> handle(QUrl link, QWidget* over);

} // namespace RequestLink
