#pragma once
// What the files of the notes reader share among themselves: the pattern maker, the trimming
// helpers, and the finder of the one record a block gives. Not for callers outside them.
#include "import/VaultNotes.h"

#include <QRegularExpression>
#include <QSet>
#include <initializer_list>

namespace VaultNotes::parts {

// Every pattern is compiled once, with Unicode classes (so \d takes Arabic-Indic digits and \s
// any white space) and a match limit, so that no text can make a search run away.
QRegularExpression pattern(const QString& source, bool caseless = false);

// Defines `name()`, the pattern made once from the arguments of `pattern`.
#define NOTES_PATTERN(name, ...)                                                                                       \
    const QRegularExpression& name()                                                                                   \
    {                                                                                                                  \
        static const QRegularExpression re = pattern(__VA_ARGS__);                                                     \
        return re;                                                                                                     \
    }

bool fullMatch(const QRegularExpression& re, const QString& text);
QString trimmedOf(const QString& text, QStringView chars);
QString trimmedOfSpaceAnd(const QString& text, QStringView chars);
bool containsAny(const QString& text, std::initializer_list<const char*> words);

// The one record a block gives, if any: `title` is the note's, `cleaned` its title without filler
// words, and `taken` the values the note's API keys already took.
std::optional<Found> blockFind(
    const Block& block, const QString& title, const QString& cleaned, const QSet<QString>& taken);

} // namespace VaultNotes::parts
