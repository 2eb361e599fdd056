// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <fluidsynth.h>

#include <QString>

namespace onkai {

// The FluidSynth functions the program calls.
#define ONKAI_FLUIDSYNTH_FUNCTIONS(X)     \
    X(new_fluid_settings)                 \
    X(delete_fluid_settings)              \
    X(fluid_settings_setnum)              \
    X(fluid_settings_getnum)              \
    X(fluid_settings_setint)              \
    X(fluid_settings_setstr)              \
    X(new_fluid_synth)                    \
    X(delete_fluid_synth)                 \
    X(fluid_is_soundfont)                 \
    X(fluid_synth_sfload)                 \
    X(fluid_synth_sfunload)               \
    X(fluid_synth_get_sfont_by_id)        \
    X(fluid_sfont_get_preset)             \
    X(new_fluid_sfloader)                 \
    X(delete_fluid_sfloader)              \
    X(fluid_sfloader_set_data)            \
    X(fluid_sfloader_get_data)            \
    X(fluid_synth_add_sfloader)           \
    X(fluid_synth_program_select)         \
    X(fluid_synth_get_program)            \
    X(fluid_synth_noteon)                 \
    X(fluid_synth_noteoff)                \
    X(fluid_synth_cc)                     \
    X(fluid_synth_program_change)         \
    X(fluid_synth_pitch_bend)             \
    X(fluid_synth_all_sounds_off)         \
    X(fluid_synth_get_active_voice_count) \
    X(fluid_synth_write_float)            \
    X(new_fluid_audio_driver)             \
    X(delete_fluid_audio_driver)          \
    X(fluid_set_log_function)             \
    X(fluid_version_str)

// FluidSynth, loaded on the synthesizer's thread when it first starts (see
// sharedlibrary.h): the library brings some forty others (sound file codecs,
// SDL, JACK, ...). Each member points to the FluidSynth function of the same
// name.
struct FluidSynthLibrary {
#define ONKAI_FLUIDSYNTH_POINTER(name) decltype(&::name) name = nullptr;
    ONKAI_FLUIDSYNTH_FUNCTIONS(ONKAI_FLUIDSYNTH_POINTER)
#undef ONKAI_FLUIDSYNTH_POINTER

    // Loads the library once for the whole process; safe from any thread.
    // Returns null, with the reason in *error (unless null), when the library
    // or one of its functions is missing; the same answer every time after.
    static const FluidSynthLibrary *get(QString *error);
};

}  // namespace onkai
