#include "demo/DemoRun.h"

namespace VaultDemo {

QCoro::Task<void> screensA(Run&)
{
    co_return;
}

} // namespace VaultDemo
