#pragma once
// What the detail pane reaches in folders built beside it: the editor and sharing's handlers for
// buttons placed here, sharing's rows for a share, request or link, the family, digit tiles, recent
// use, live API-key checks and logos. A slot left empty hides what it feeds (no family switch, no
// "Check it", a value shown as text instead of tiles) or makes its button do nothing.
#include "app/session/SessionTypes.h"
#include "app/views/TilePicture.h"
#include "core/account/OnceShare.h"
#include "core/account/SentLink.h"
#include "core/account/VaultRequest.h"
#include "core/records/VaultEntry.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// The answer of a live check of an API key with its service.
struct KeyCheck {
    enum class Outcome { works, unknown, refused };
    Outcome outcome = Outcome::unknown;
    QString text; // shown as it comes for works and unknown
    bool operator==(const KeyCheck&) const = default;
};

struct DetailSeams {
    // A button's handler for the pane's entry; `pane` is the detail pane (its window for sheets).
    using Act = std::function<void(const VaultEntry& entry, QWidget* pane)>;

    Act edit, share, trash, putBack, restore, twoStepGuide, scanScreenQR;
    // Stops sharing the entry with the person of this id.
    std::function<void(const VaultEntry& entry, const QString& personId, QWidget* pane)> stopSharing;
    // The password check sheet: the password, the entry left out of the reuse count, the site.
    std::function<void(const QString& password, const QUuid& excluding, const std::optional<QString>& site,
        QWidget* over)>
        checkPassword;

    // Sharing's rows, first row first, for a one-time share received, a request (made by the person
    // when `mine`) and a sent link. Without them such a row shows nothing.
    std::function<QList<QWidget*>(const OnceShare&)> onceRows;
    std::function<QList<QWidget*>(const VaultRequest&, bool mine)> requestRows;
    std::function<QList<QWidget*>(const SentLink&)> linkRows;

    // The family's e-mail addresses; none or empty: no family switch.
    std::function<QStringList()> familyEmails;
    // Marks the item for the family (or not), saves it, shares or unshares it with each member and
    // refreshes the session; gives the saved entry.
    std::function<QCoro::Task<VaultEntry>(VaultEntry entry, bool on)> setFamily;

    // Whether a revealed value suits digit tiles, and the tiles at a size.
    std::function<bool(const QString& value)> digitsSuit;
    std::function<QWidget*(const QString& value, qreal size)> digitTiles;

    // Notes that an entry was just used (copying a field counts).
    std::function<void(const VaultEntry& entry)> noteUse;

    // Whether a key can be checked live with its service, and the check itself (never throws).
    std::function<bool(const QString& provider, const QString& key)> canCheck;
    std::function<QCoro::Task<KeyCheck>(QString provider, QString key)> checkKey;

    // The card editor: whether it takes the record, and opening it on an entry over a window;
    // `done` gets the saved entry. Without it every item opens in the item editor.
    std::function<bool(const VaultRecord&)> cardEditorHandles;
    std::function<void(const VaultEntry& entry, QWidget* over, std::function<void(const VaultEntry&)> done)> cardEditor;
    // The sheet that makes a one-time link for an entry; without it "One-time link" does nothing.
    std::function<void(const VaultEntry& entry, QWidget* over)> linkSheet;

    // A record's logo or site icon.
    std::function<std::optional<TilePicture>(const VaultRecord&)> logo;
    RARIV_SLOTS(edit, share, trash, putBack, restore, twoStepGuide, scanScreenQR, stopSharing, checkPassword, onceRows,
        requestRows, linkRows, familyEmails, setFamily, digitsSuit, digitTiles, noteUse, canCheck, checkKey,
        cardEditorHandles, cardEditor, linkSheet, logo)
};

// The application's detail seams, filled at start-up by the folders that build each neighbour;
// every pane made afterwards takes a copy.
DetailSeams& detailSeams();
