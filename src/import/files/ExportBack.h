#pragma once
// Writing the vault's logins to a CSV file that another password manager can import, after a
// warning that the file is plain text. Main thread only.
#include "core/import/VaultImport.h"

#include <QCoroTask>
#include <QString>
#include <functional>

class QWidget;
class VaultSession;

namespace ExportBack {

// The suggested file name of a style (not translated).
QString fileName(VaultImport::Style style);

// Writes `text` to `path` atomically through a temporary file that is private (0600) from the
// moment it is made, so that the passwords are never readable by others, not even half-written.
// Throws a VaultError with the system's description on failure; the target is then unchanged.
void write(const QString& path, const QString& text);

// Where the save panel's answer comes from; tests put their own path (or none: cancelled).
using AskPath = std::function<QCoro::Task<std::optional<QString>>(QWidget* window, QString suggested)>;
AskPath& askPath();

// The whole conversation over the window: alert, save panel, write, toast. Nothing without a
// window or while the vault is locked; cancelling either step writes nothing.
QCoro::Task<void> run(VaultImport::Style style, QWidget* over, VaultSession& session);

} // namespace ExportBack
