// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "fluidsynthoutput.h"

#include "soundlog.h"

#include <QElapsedTimer>
#include <QStandardPaths>

namespace onkai {

// Holds one synthesizer engine, started ahead on another thread or by the first call that needs
// it. prepare() leaves a future that ensureEngine() collects; outputCount() and openDefault() go
// through ensureEngine(), so either may block until the start ends. Messages pass only between
// openDefault() and close(), which destroys the engine.
FluidSynthOutput::FluidSynthOutput(FluidSynthEngine::Options options) : options_(std::move(options))
{
}

// Members go in reverse order, so a pending start_ future from std::async is waited for first.
FluidSynthOutput::~FluidSynthOutput() = default;

FluidSynthEngine::Options FluidSynthOutput::defaultOptions()
{
    FluidSynthEngine::Options options;
    options.soundfonts = FluidSynthEngine::defaultSoundfonts();
    options.audioDrivers = FluidSynthEngine::defaultAudioDrivers();
    options.gain = FluidSynthEngine::kLiveGain;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty())
        options.soundfontRecord = cache + QStringLiteral("/onkai/soundfonts");
    return options;
}

std::string FluidSynthOutput::name() const
{
    return "FluidSynth (built-in synthesizer)";
}

void FluidSynthOutput::prepare()
{
    if (engine_ || starting_.valid())
        return;
    // The options are copied in, so the thread touches no member of this object.
    starting_ = std::async(std::launch::async, [options = options_] {
        Started started;
        started.engine = FluidSynthEngine::create(options, &started.error);
        return started;
    });
}

bool FluidSynthOutput::ensureEngine()
{
    if (!engine_ && starting_.valid()) {
        QElapsedTimer waited;
        waited.start();
        Started started = starting_.get();
        qCDebug(lcSound, "waited %lld ms for the synthesizer to start", waited.elapsed());
        engine_ = std::move(started.engine);
        error_ = started.error;
        // get() left the future invalid, so after a failure the next call reaches create() below,
        // on the caller's thread.
        return engine_ != nullptr;
    }
    if (!engine_) {
        error_.clear();
        engine_ = FluidSynthEngine::create(options_, &error_);
    }
    return engine_ != nullptr;
}

int FluidSynthOutput::outputCount()
{
    return ensureEngine() ? 1 : 0;
}

MidiHandle FluidSynthOutput::openDefault()
{
    if (!ensureEngine())
        return 0;
    open_ = true;
    return kHandle;
}

bool FluidSynthOutput::sendShort(MidiHandle handle, quint32 message)
{
    if (handle != kHandle || !open_ || !engine_)
        return false;
    return engine_->sendShort(message);
}

// Reaches only the present engine: without one, lost is dropped, and an engine made after close()
// needs it set again.
void FluidSynthOutput::onSoundLost(std::function<void()> lost)
{
    if (engine_)
        engine_->onLoadFailed(std::move(lost));
}

void FluidSynthOutput::close(MidiHandle handle)
{
    if (handle != kHandle || !open_)
        return;
    open_ = false;
    engine_.reset();
}

}  // namespace onkai
