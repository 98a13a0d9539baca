#pragma once
// Opens an address in the person's default browser (the desktop's URL handler). Tests put a
// recorder in place of the browser so that nothing starts.
#include <QUrl>
#include <functional>
#include <optional>

namespace WebPages {

void open(const QUrl& address);

// Replaces the browser until called again with none. Main thread only.
void setOpenerForTesting(std::optional<std::function<void(const QUrl&)>> opener);

} // namespace WebPages
