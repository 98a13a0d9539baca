#pragma once
// The application's suggested passwords: three groups of six characters joined by "-", drawn
// from 55 characters that cannot be mistaken for one another (no 0, 1, i, l, o, I, O).
#include <QByteArray>
#include <QString>
#include <functional>

namespace PasswordMaker {

inline constexpr char16_t alphabet[] = u"abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr int alphabetSize = 55;
inline constexpr int groups = 3;
inline constexpr int groupLength = 6;

// Gives `count` bytes from a secure random source.
using RandomBytes = std::function<QByteArray(int count)>;

// A new password from the system's secure random source.
QString make();

// The same from a given source (tests feed fixed bytes). Every character is uniform over the
// alphabet: a byte of 220 or more (past the largest multiple of 55 a byte can hold) is dropped and
// another drawn, since taking it modulo 55 would favour the first 36 characters.
QString make(const RandomBytes& random);

} // namespace PasswordMaker
