// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "soundlog.h"

#include "fluidsynthlibrary.h"

#include <mutex>

namespace onkai {

// Passes FluidSynth's log messages on to the lcSound category, whose default threshold hides those
// sent as information or debug.
Q_LOGGING_CATEGORY(lcSound, "onkai.sound", QtWarningMsg)

namespace {

void fromFluidSynth(int level, const char *message, void *)
{
    switch (level) {
        case FLUID_PANIC:
        case FLUID_ERR:
            qCWarning(lcSound, "FluidSynth: %s", message);
            break;
        case FLUID_WARN:
            qCInfo(lcSound, "FluidSynth: %s", message);
            break;
        // FLUID_INFO and FLUID_DBG both end here.
        default:
            qCDebug(lcSound, "FluidSynth: %s", message);
            break;
    }
}

}  // namespace

void routeFluidSynthLog(const FluidSynthLibrary &fs)
{
    static std::once_flag once;
    // The handlers are global to the process, so the first call sets them for every synthesizer; a
    // concurrent call waits until all five levels are set.
    std::call_once(once, [&fs] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fs.fluid_set_log_function(level, fromFluidSynth, nullptr);
    });
}

}  // namespace onkai
