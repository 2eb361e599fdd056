#include "fluidsynthoutput.h"

namespace onkai {

FluidSynthOutput::FluidSynthOutput(FluidSynthEngine::Options options) : options_(std::move(options))
{
}

FluidSynthOutput::~FluidSynthOutput() = default;

FluidSynthEngine::Options FluidSynthOutput::DefaultOptions()
{
    FluidSynthEngine::Options options;
    options.soundfonts = FluidSynthEngine::DefaultSoundfonts();
    options.audioDrivers = FluidSynthEngine::DefaultAudioDrivers();
    return options;
}

QString FluidSynthOutput::name() const
{
    return QStringLiteral("FluidSynth (built-in synthesizer)");
}

bool FluidSynthOutput::ensureEngine()
{
    if (!engine_) {
        error_.clear();
        engine_ = FluidSynthEngine::Create(options_, &error_);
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

void FluidSynthOutput::close(MidiHandle handle)
{
    if (handle != kHandle || !open_)
        return;
    open_ = false;
    engine_.reset();
}

}  // namespace onkai
