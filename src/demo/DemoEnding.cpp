#include "demo/DemoRun.h"

namespace VaultDemo {

QCoro::Task<void> ending(Run&)
{
    co_return;
}

} // namespace VaultDemo
