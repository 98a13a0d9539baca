#pragma once
// The reader helper's answer as the vault reads it: JSON lines, {"line": "…"} for each line of
// text, then one {"end": "…"}. Pure, so it is read the same way whatever carried the bytes.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ReaderLines {

struct Answer {
    bool finished = false; // the helper said its end line
    QString end; // "ok", "notimage", "refused", "locked", …
    QStringList lines;
};

// Takes the whole lines at the front of `held` into `answer`, up to its end line, and drops them
// from `held`; a line still cut off stays for more bytes. False when a line is no answer line.
bool take(Answer& answer, QByteArray& held);

} // namespace ReaderLines
