#include "fakeclock.h"

namespace onkai::test {

void FakePump::pump(std::chrono::nanoseconds maxBlock)
{
    ++passes;
    lastMaxBlock = maxBlock;
    clock_.advanceNs(stepNs_);
    if (onPass)
        onPass();
}

}  // namespace onkai::test
