// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "fakeclock.h"

namespace onkai::test {

void FakePump::pump(std::chrono::nanoseconds maxBlock)
{
    ++passes;
    lastMaxBlock = maxBlock;
    clock_.advanceNs(stepNs_);
    if (onPass)
        onPass();
    if (dispatch)
        dispatch();
}

}  // namespace onkai::test
