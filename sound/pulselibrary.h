// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <pulse/pulseaudio.h>

#include <QString>

namespace onkai {

// The libpulse functions the program's own audio stream calls.
#define ONKAI_PULSE_FUNCTIONS(X)        \
    X(pa_threaded_mainloop_new)         \
    X(pa_threaded_mainloop_free)        \
    X(pa_threaded_mainloop_start)       \
    X(pa_threaded_mainloop_stop)        \
    X(pa_threaded_mainloop_lock)        \
    X(pa_threaded_mainloop_unlock)      \
    X(pa_threaded_mainloop_get_api)     \
    X(pa_threaded_mainloop_set_name)    \
    X(pa_context_new)                   \
    X(pa_context_unref)                 \
    X(pa_context_connect)               \
    X(pa_context_disconnect)            \
    X(pa_context_get_state)             \
    X(pa_context_errno)                 \
    X(pa_context_set_state_callback)    \
    X(pa_stream_new_with_proplist)      \
    X(pa_stream_unref)                  \
    X(pa_stream_connect_playback)       \
    X(pa_stream_disconnect)             \
    X(pa_stream_get_state)              \
    X(pa_stream_get_context)            \
    X(pa_stream_get_buffer_attr)        \
    X(pa_stream_set_buffer_attr)        \
    X(pa_stream_set_state_callback)     \
    X(pa_stream_set_write_callback)     \
    X(pa_stream_set_underflow_callback) \
    X(pa_stream_begin_write)            \
    X(pa_stream_write)                  \
    X(pa_stream_writable_size)          \
    X(pa_stream_cork)                   \
    X(pa_operation_unref)               \
    X(pa_proplist_new)                  \
    X(pa_proplist_free)                 \
    X(pa_proplist_sets)                 \
    X(pa_strerror)                      \
    X(pa_gettimeofday)                  \
    X(pa_timeval_add)

// libpulse, loaded on the synthesizer's thread when its stream first opens
// (see sharedlibrary.h): it brings a dozen others, sound file codecs among
// them. Each member points to the libpulse function of the same name.
struct PulseLibrary {
#define ONKAI_PULSE_POINTER(name) decltype(&::name) name = nullptr;
    ONKAI_PULSE_FUNCTIONS(ONKAI_PULSE_POINTER)
#undef ONKAI_PULSE_POINTER

    // Loads the library once for the whole process; safe from any thread.
    // Returns null, with the reason in *error (unless null), when the library
    // or one of its functions is missing; the same answer every time after.
    static const PulseLibrary *get(QString *error);
};

}  // namespace onkai
