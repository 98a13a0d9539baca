#include "demo/DemoRun.h"

namespace VaultDemo {

QCoro::Task<void> seed(Run&)
{
    co_return;
}

} // namespace VaultDemo
