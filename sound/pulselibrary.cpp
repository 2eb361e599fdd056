// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "pulselibrary.h"

#include "sharedlibrary.h"

namespace onkai {

ONKAI_SHARED_LIBRARY_TABLE(PulseLibrary, ONKAI_PULSE_FUNCTIONS, ONKAI_PULSE_SONAME)

}  // namespace onkai
