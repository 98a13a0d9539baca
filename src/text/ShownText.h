#pragma once
// How much of a value a view lays out. Values come from outside (an import, a share, a file's
// name) and are kept whole, but laying out text costs time that grows with its length, and for a
// run without a break opportunity it grows with the square of it: a title of 64 KB without a
// space held the window for most of a minute. Every view that shows a value lays out a bounded
// part of it, ended with an ellipsis, and wraps long runs anywhere; copying, editing and export
// still take the whole value.
#include <QString>

namespace ShownText {

// The characters a view lays out of a value on a line or a few (a title, a name, a field, a file
// name, a message about an item): more than any such value a person reads, few enough that laying
// them out takes well under a millisecond.
constexpr qsizetype line = 2000;
// The characters a tile, a row of a list or a heading lays out of a value, read at a glance: a
// few lines at most.
constexpr qsizetype glance = 120;
// The characters a view lays out of a value read as paragraphs (a note).
constexpr qsizetype body = 10000;
// The longest run without a break opportunity that a label wrapping only at word boundaries is
// given (beyond it the label breaks the run): longer than an address or a word people write.
constexpr qsizetype run = 40;
// The longest run a label that lays out text itself wraps by word: wrapping by word lays such a
// run out again for each line it fills, so beyond this the label wraps anywhere.
constexpr qsizetype wordRun = 200;

inline constexpr QChar ellipsis {0x2026};

// What a view lays out of `value`: the value itself when it has at most `cap` characters, else
// its first characters up to a whole character (never half a surrogate pair or a letter without
// its marks) followed by "…", `cap` characters in all.
QString bounded(const QString& value, qsizetype cap = line);

// Whether `text` holds a run of more than `run` characters with no place to break a line: a label
// that lays out text itself wraps such text anywhere.
bool hasLongRun(const QString& text, qsizetype longest = wordRun);

// `bounded`, with a zero-width space after every `run` characters of a run longer than `run` that
// has no break opportunity: for labels that wrap only between words (Qt's own labels, tooltips' rich text),
// which would otherwise run an unbroken value out of their width.
QString wrapping(const QString& value, qsizetype cap = line);

} // namespace ShownText
