#include "demo/DemoRun.h"

namespace VaultDemo {

QCoro::Task<void> opening(Run&)
{
    co_return;
}

} // namespace VaultDemo
