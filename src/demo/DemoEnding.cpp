#include "demo/DemoRun.h"

namespace VaultDemo {

QCoro::Task<void> ending(Run&)
{
    say(QStringLiteral("DEMO done"));
    co_return;
}

} // namespace VaultDemo
