#pragma once
// Two small questions the main window asks the desktop: whether a dropped path is a regular file
// (after following links; a pipe or a device would hang an upload that reads it), and whether
// assistive technologies are on (the accessibility bus that filling reads other apps through).
#include <QString>
#include <functional>

namespace Desktop {

bool isRegularFile(const QString& path);
// Answers on the main thread; false when the bus does not answer.
void assistiveOn(std::function<void(bool)> answer);

} // namespace Desktop
