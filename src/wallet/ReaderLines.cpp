/*
 * Turns a growing byte buffer into an answer, one newline-ended JSON object at a time, so the
 * caller can append each chunk and call again until the end line is seen.
 */
#include "wallet/ReaderLines.h"

#include <nlohmann/json.hpp>

namespace ReaderLines {

namespace {

// One line; false when it is no answer line. Blank lines are passed over.
bool takeLine(Answer& answer, QByteArrayView raw)
{
    if (raw.trimmed().isEmpty())
        return true;
    // With exceptions off, malformed JSON gives a discarded value, which fails the object test
    // below. An object with neither key is accepted and adds nothing.
    const nlohmann::json line = nlohmann::json::parse(raw.begin(), raw.end(), nullptr, false);
    if (!line.is_object())
        return false;
    if (const auto it = line.find("line"); it != line.end() && it->is_string())
        answer.lines.append(QString::fromStdString(it->get<std::string>()));
    else if (const auto end = line.find("end"); end != line.end() && end->is_string()) {
        answer.end = QString::fromStdString(end->get<std::string>());
        answer.finished = true;
    }
    return true;
}

} // namespace

bool take(Answer& answer, QByteArray& held)
{
    qsizetype at = 0;
    // If `held` is {"line":"a"}, a newline and {"li, the newline is at 12, `at` becomes 13 and the
    // last four bytes stay for the next call.
    for (qsizetype end = held.indexOf('\n'); end >= 0 && !answer.finished; end = held.indexOf('\n', at)) {
        if (!takeLine(answer, QByteArrayView(held).sliced(at, end - at)))
            return false;
        at = end + 1;
    }
    held.remove(0, at);
    return true;
}

} // namespace ReaderLines
