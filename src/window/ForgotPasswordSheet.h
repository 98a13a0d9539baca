#pragma once
// The sheet for a person who forgot their Rariv password: nobody can reset it, emergency access is
// the one way back to what is inside, and otherwise they can start again with a new Rariv. It
// stores nothing and calls no server; the old Rariv simply stays locked.
#include "app/views/Sheet.h"

#include <QCoroTask>
#include <functional>

class ForgotPasswordSheet : public Sheet {
    Q_OBJECT
public:
    ForgotPasswordSheet();

    // Run by "Make a new Rariv", after the sheet is gone.
    std::function<void()> onNew;

    // Makes the sheet and presents it over the window: true once the person chose "Make a new
    // Rariv" (resumed at once, inside that press), false when the sheet went without it.
    static QCoro::Task<bool> ask(QWidget* over);

public Q_SLOTS:
    void makeNew();

private:
    static QWidget* point(const QString& symbol, const QString& title, const QString& text);
};
