#pragma once
// A program running on the desktop as filling knows it: its process and its facts (program,
// name). Filling types into it and checks that it is still the one in front.
#include "fill/rules/FillGuard.h"

#include <QString>

struct RunningApp {
    qint64 pid = 0;
    FillGuard::App facts;

    // The localised name, empty when the program gives none.
    QString name() const { return facts.name.value_or(QString()); }
    bool operator==(const RunningApp&) const = default;
};
