#pragma once
// How code below the window library reaches the open vault's main view: navigation, selection,
// search and the one Undo offer. The main window's controller hands it out (WindowController::
// mainView()) while the main view is shown; none while the door is.
#include "app/main/Shelf.h"

#include <QCoroTask>
#include <QUuid>
#include <functional>

class MainViewHost {
public:
    // An asynchronous change back that may fail; the main view refreshes and confirms after it.
    using Undo = std::function<QCoro::Task<void>()>;

    virtual ~MainViewHost() = default;

    // Selects the item with this id, or the row with this key, when the list shows it.
    virtual void select(const QUuid& id) = 0;
    virtual void selectKey(const QString& key) = 0;
    // Shows the undo bar with the message for 8 seconds; a new offer replaces an earlier one.
    virtual void offerUndo(const QString& message, Undo undo) = 0;
    // Switches to a shelf (with the kind filter that goes with it) and reloads.
    virtual void choose(const Shelf& shelf) = 0;
    // Puts the text into the search field and searches it.
    virtual void startSearch(const QString& text) = 0;
    virtual bool hasRows() const = 0;
    virtual bool hasRow(const QUuid& id) const = 0;
    // The health shelf's commands the import sheets' next steps start; a host without them does nothing.
    virtual QCoro::Task<void> mergeDuplicates() { co_return; }
    virtual void checkAll() {}
    virtual void sortProjects() {}
};
