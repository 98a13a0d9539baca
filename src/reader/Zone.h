#pragma once
// The lines of a machine-readable zone (passport, identity card, visa) as recognition gives
// them, mended where the zone's layout leaves no doubt: each place of a line holds either letters
// or digits (or the filler "<"), so an "0" where a country code stands is an "O" and an "I" in a
// date is a "1". Places that may hold both (the document number, optional data) are left as read,
// except that the document number is tried with its look-alikes when its check digit fails.
#include <QStringList>

namespace Zone {

// The lines with every zone among them mended; other lines are left alone. A zone is two lines
// of 44 characters, starting "P" (a passport) or "V" (a visa), two lines of 36, or three of 30;
// spaces inside its lines are dropped.
QStringList mended(const QStringList& lines);

// The check digit of a zone field (weights 7, 3, 1; "<" counts 0, letters 10 to 35); -1 for a
// character no zone holds.
int checkDigit(const QString& field);

} // namespace Zone
