/*
 * Awaits a change and then the session's reload; an exception from either gives false and, while
 * the sheet exists, a message on it.
 */
#include "app/views/SheetChange.h"

#include "app/session/VaultSession.h"
#include "app/views/Sheet.h"

#include <QPointer>

namespace SheetChange {

QCoro::Task<bool> run(Sheet* sheet, VaultSession& session, std::function<QCoro::Task<void>()> work,
    std::function<void()> before, std::function<void()> after)
{
    // The sheet can be deleted while an await is suspended; this pointer then reads null.
    QPointer<Sheet> self(sheet);
    try {
        co_await work();
        co_await session.refresh();
    } catch (const std::exception& error) {
        if (self) {
            if (before)
                before();
            self->fail(error);
            if (after)
                after();
        }
        co_return false;
    }
    co_return true;
}

} // namespace SheetChange
