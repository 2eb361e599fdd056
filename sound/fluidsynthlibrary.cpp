// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "fluidsynthlibrary.h"

#include "sharedlibrary.h"

namespace onkai {

ONKAI_SHARED_LIBRARY_TABLE(FluidSynthLibrary, ONKAI_FLUIDSYNTH_FUNCTIONS, ONKAI_FLUIDSYNTH_SONAME)

}  // namespace onkai
