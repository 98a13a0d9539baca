#pragma once
// The main view's neighbours that other folders build: the detail pane, the editors, logos, the
// health and tidy-up rules, recent use, the family list, the card face, the
// dashboard and the sheets the commands open. Each is a slot; a slot left empty behaves as a vault
// without that feature (no duplicates, no family, no score; an opener does nothing). The folder
// that builds a neighbour fills its slot in mainSeams() from its install step; tests fill their own copy.
#include "app/session/SessionTypes.h"
#include "app/views/TilePicture.h"
#include "core/cards/VaultCardLook.h"
#include "core/logins/VaultHealthProblem.h"
#include "core/records/VaultEntry.h"
#include "platform/Desktop.h"
#include "platform/SeamSlots.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QPixmap>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QWidget;
struct Row;

class VaultSession;

struct MainSeams {
    using Over = std::function<void(QWidget* window)>;
    using Saved = std::function<void(const VaultEntry&)>;

    // The detail pane: made once with the view; shown a row, or nothing.
    std::function<QWidget*(QWidget* parent)> makeDetail;
    std::function<void(QWidget* pane, const std::optional<Row>& row)> showDetail;
    // The Overview's dashboard and the backed-up Trash's view, made once; reloaded when shown.
    std::function<QWidget*(QWidget* parent)> makeDashboard;
    std::function<void(QWidget* dashboard)> reloadDashboard;
    std::function<QWidget*(QWidget* parent)> makeTrashBackup;
    std::function<void(QWidget* view)> reloadTrashBackup;

    // Editors: a new record (kind, or made from a template), a card of a kind, the bank import.
    std::function<void(const VaultRecord& record, QWidget* over, Saved done)> editRecord;
    std::function<void(VaultCardKind kind, QWidget* over, Saved done)> editCard;
    std::function<void(QWidget* over, std::function<void(std::optional<QUuid>)> done)> bankImport;

    // Sheets the commands open over the window.
    Over bringIn, bringInKeys, bringInNotes, scanComputer, checkAll, tidyUp, sortProjects, askSomeone, plans, settings,
        closeUnused, fixOneByOne;

    // Health and tidy-up. `duplicates` gives groups of copies of one account; `merge` the copy that
    // stays and the merged record; `score` 0…100; `fixable` how many entries the fix run offers.
    std::function<QList<QList<VaultEntry>>(const QList<VaultEntry>&)> duplicates;
    std::function<std::pair<VaultEntry, VaultRecord>(const QList<VaultEntry>& group)> merge;
    std::function<int(const QList<VaultEntry>&, const QList<VaultHealth::Finding>&)> score;
    std::function<int(const QList<VaultEntry>&)> fixable;

    // Recently used entries, most recent first; when entries last signed in (seconds since 2001),
    // every recorded use read at once, so that ranking a whole vault reads the settings once.
    std::function<QList<VaultEntry>(int limit)> recent;
    std::function<QHash<QUuid, double>()> lastUses;
    // The family's e-mail addresses.
    std::function<QStringList()> familyEmails;
    // A card's face at a width; none draws the card as a rounded rectangle in its colour.
    std::function<QWidget*(const VaultRecord&, qreal width, QWidget* parent)> cardFace;
    // Shows another card on a face cardFace made, at the width it was made for.
    std::function<void(QWidget* face, const VaultRecord&)> showCard;
    // A record's logo or site icon.
    std::function<std::optional<TilePicture>(const VaultRecord&)> logo;

    // The set-up guide's steps (done, title, line, button text, and the main view's command the
    // button starts: a fixed set, never a method named by text).
    enum class SetupCommand { bringIn, bringInKeys, bringInNotes, scanComputer, saveKit, allowFilling, showPlans };
    struct Step {
        bool done = false;
        QString title;
        QString line;
        QString button;
        SetupCommand command = SetupCommand::bringIn;
    };
    // Of the session the main view shows, so its notice and its overview read one state.
    std::function<QList<Step>(VaultSession& session)> setupSteps;

    // Filling: turns the fill helper on.
    std::function<void()> fillOn;
    // Whether assistive technologies are on for the desktop (the accessibility bus), answered on
    // the main thread; tests answer for the desktop.
    std::function<void(std::function<void(bool on)> answer)> assistiveOn = Desktop::assistiveOn;
    RARIV_SLOTS(makeDetail, showDetail, makeDashboard, reloadDashboard, makeTrashBackup, reloadTrashBackup, editRecord,
        editCard, bankImport, bringIn, bringInKeys, bringInNotes, scanComputer, checkAll, tidyUp, sortProjects,
        askSomeone, plans, settings, closeUnused, fixOneByOne, duplicates, merge, score, fixable, recent, lastUses,
        familyEmails, cardFace, showCard, logo, setupSteps, fillOn, assistiveOn)
};

// The application's seams, filled by the folders that build each neighbour.
MainSeams& mainSeams();
