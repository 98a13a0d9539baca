#pragma once
// The panel that asks the person whether a program may have what it asked for: a window-modal
// alert over the main window, awaited (never a nested event loop). Buttons in order: "Always
// allow <app>" (offered to the maker's apps), "Allow once", "Allow for 10 minutes" (not for
// "connect" or "unlock-pdf"), "Don't allow" (Escape). The first is the default.
#include "bridge/KnownCaller.h"
#include "bridge/gate/BridgeGate.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNAlertDialog;
class QWidget;

namespace AskPanel {

// Ends a question before the person answers (its caller has gone): the panel closes, its answer
// reads "Don't allow", and the asker knows to grant nothing whatever came back.
struct Cancel {
    bool cancelled = false;
    std::function<void()> close; // set by whoever shows the panel
    void operator()()
    {
        cancelled = true;
        if (auto closing = std::exchange(close, nullptr))
            closing();
    }
};

struct Question {
    QString command;
    QStringList args;
    std::optional<KnownCaller> caller;
    QString name; // the route's name of the caller
    QString tool; // the route's tool text
    std::optional<QString> browser; // set when qv speaks for a browser's extension
    bool throughHelper = false; // asked through qv, for the program that ran it
    bool offerAlways = false;
    // A tampered caller: no allowance can be kept for it, so the ten-minute choice is not offered.
    bool stranger = false;
    // The vault holds no item by the name asked for: the panel names none.
    bool heldNothing = false;
    std::shared_ptr<Cancel> cancel;
};

struct Texts {
    QString title;
    QString detail;
    QList<std::pair<QString, BridgeGate::Choice>> buttons;
};
Texts texts(const Question& question);

// The alert, built and not shown; its buttons answer in the order of texts().buttons.
QNAlertDialog* make(const Question& question, QWidget* parent = nullptr);

// Shows the panel over `window` and waits for the choice; closing it is "Don't allow".
QCoro::Task<BridgeGate::Choice> ask(Question question, QWidget* window);

} // namespace AskPanel
