#include "platform_gui/WebPages.h"

#include <QDesktopServices>

namespace WebPages {

namespace {
std::optional<std::function<void(const QUrl&)>>& standIn()
{
    static std::optional<std::function<void(const QUrl&)>> opener;
    return opener;
}
} // namespace

void open(const QUrl& address)
{
    if (standIn()) {
        (*standIn())(address);
        return;
    }
    QDesktopServices::openUrl(address);
}

void setOpenerForTesting(std::optional<std::function<void(const QUrl&)>> opener)
{
    standIn() = std::move(opener);
}

} // namespace WebPages
