#include "demo/DemoRun.h"

namespace VaultDemo {

QCoro::Task<void> deliverSiblingFiles(Run&)
{
    co_return;
}

} // namespace VaultDemo
