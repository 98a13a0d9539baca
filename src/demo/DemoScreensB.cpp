#include "demo/DemoRun.h"

namespace VaultDemo {

QCoro::Task<void> screensB(Run&)
{
    co_return;
}

} // namespace VaultDemo
