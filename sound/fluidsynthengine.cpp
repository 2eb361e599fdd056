// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "fluidsynthengine.h"

#include "fluidsynthlibrary.h"
#include "midistatus.h"
#include "pulsestream.h"
#include "soundlog.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <functional>
#include <future>

namespace onkai {

QStringList FluidSynthEngine::DefaultSoundfonts()
{
    // Relative to each data folder, best first.
    static const char *const kNames[] = {
        "sounds/sf2/default-GM.sf2",
        "sounds/sf3/default-GM.sf3",
        "sounds/sf2/FluidR3_GM.sf2",
        "sounds/sf2/TimGM6mb.sf2",
    };
    QStringList found;
    for (const char *name : kNames) {
        for (const QString &path : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                             QString::fromLatin1(name))) {
            if (!found.contains(path))
                found.append(path);
        }
    }
    // Where Debian puts them, for an environment whose data folders leave
    // /usr/share out.
    for (const char *name : kNames) {
        const QString path = QStringLiteral("/usr/share/") + QLatin1String(name);
        if (!found.contains(path))
            found.append(path);
    }
    return found;
}

QStringList FluidSynthEngine::DefaultAudioDrivers()
{
    // PipeWire desktops serve the PulseAudio protocol too.
    return {QString::fromLatin1(kPulseStream), QStringLiteral("alsa")};
}

namespace {

constexpr int kChannels = 16;
constexpr int kDrumChannel = 9;  // General MIDI's channel 10

// Every channel but the drum channel plays the soundfont's first instrument,
// as a reset would choose; the drum channel is left without one until a
// program change chooses its kit, so that no drum kit loads at the start.
void SelectMelodicPresets(const FluidSynthLibrary &fs, fluid_synth_t *synth, int soundfontId)
{
    for (int channel = 0; channel < kChannels; ++channel) {
        if (channel != kDrumChannel)
            fs.fluid_synth_program_select(synth, channel, soundfontId, 0, 0);
    }
}

struct OpenedStream {
    std::unique_ptr<PulseStream> stream;
    QString why;  // when it did not open
};

// The own stream playing synth; it renders silence until a soundfont loads.
OpenedStream OpenStream(const FluidSynthLibrary &fs, fluid_synth_t *synth,
                        const FluidSynthEngine::Options &options)
{
    PulseStream::Options streamOptions;
    streamOptions.sampleRate = options.sampleRate;
    streamOptions.periodFrames = options.periodSize;
    streamOptions.periods = options.streamPeriods;
    streamOptions.maxPeriods = options.streamMaxPeriods;
    OpenedStream opened;
    opened.stream = PulseStream::Open(
        streamOptions,
        [&fs, synth](float *interleaved, int frames) {
            fs.fluid_synth_write_float(synth, frames, interleaved, 0, 2, interleaved, 1, 2);
        },
        [&fs, synth] { return fs.fluid_synth_get_active_voice_count(synth) == 0; }, &opened.why);
    return opened;
}

}  // namespace

FluidSynthEngine::FluidSynthEngine() = default;

std::unique_ptr<FluidSynthEngine> FluidSynthEngine::Create(const Options &options, QString *error)
{
    const FluidSynthLibrary *library = FluidSynthLibrary::Get(error);
    if (!library)
        return nullptr;
    const FluidSynthLibrary &fs = *library;
    RouteFluidSynthLog(fs);
    std::unique_ptr<FluidSynthEngine> engine(new FluidSynthEngine);
    engine->fs_ = library;
    engine->settings_ = fs.new_fluid_settings();
    if (!engine->settings_) {
        *error = QStringLiteral("FluidSynth could not create its settings");
        return nullptr;
    }
    fluid_settings_t *settings = engine->settings_;
    fs.fluid_settings_setnum(settings, "synth.sample-rate", options.sampleRate);
    fs.fluid_settings_setint(settings, "audio.period-size", options.periodSize);
    fs.fluid_settings_setint(settings, "audio.periods", options.periods);
    // Without this PulseAudio grows the buffer, and with it the latency.
    fs.fluid_settings_setint(settings, "audio.pulseaudio.adjust-latency", 0);
    fs.fluid_settings_setstr(settings, "audio.pulseaudio.media-role", "music");
    fs.fluid_settings_setint(settings, "synth.dynamic-sample-loading",
                             options.dynamicSamples ? 1 : 0);

    engine->synth_ = fs.new_fluid_synth(settings);
    if (!engine->synth_) {
        *error = QStringLiteral("FluidSynth could not create a synthesizer");
        return nullptr;
    }
    // The own stream, when it comes first, connects while the soundfont
    // loads. Declared after engine, so that a stream left here on a failure
    // goes before the synthesizer it plays.
    std::future<OpenedStream> streamOpening;
    if (!options.audioDrivers.isEmpty() &&
        options.audioDrivers.first() == QLatin1String(kPulseStream)) {
        streamOpening =
            std::async(std::launch::async, OpenStream, std::cref(fs), engine->synth_, options);
    }
    for (const QString &path : options.soundfonts) {
        const QByteArray native = QFileInfo(path).absoluteFilePath().toLocal8Bit();
        if (!QFileInfo(path).isFile() || !fs.fluid_is_soundfont(native.constData()))
            continue;
        // With samples loaded per instrument, the presets are chosen here
        // rather than by the load, which would also load a drum kit.
        const int id = fs.fluid_synth_sfload(engine->synth_, native.constData(),
                                             options.dynamicSamples ? 0 : 1);
        if (id != FLUID_FAILED) {
            if (options.dynamicSamples && !options.audioDrivers.isEmpty()) {
                // Choosing the presets loads the first instrument's samples,
                // which takes a while; whoever waits for this engine (the
                // window) need not wait for that too: the first message
                // does instead.
                engine->presets_ = std::async(std::launch::async, SelectMelodicPresets,
                                              std::cref(fs), engine->synth_, id);
            } else if (options.dynamicSamples) {
                SelectMelodicPresets(fs, engine->synth_, id);
            }
            engine->soundfont_ = path;
            break;
        }
    }
    if (engine->soundfont_.isEmpty()) {
        *error = QStringLiteral("no General MIDI soundfont could be loaded (tried %1)")
                     .arg(options.soundfonts.join(QStringLiteral(", ")));
        return nullptr;
    }
    double rate = 0;
    fs.fluid_settings_getnum(settings, "synth.sample-rate", &rate);
    engine->sampleRate_ = rate;

    if (options.audioDrivers.isEmpty())
        return engine;
    for (const QString &name : options.audioDrivers) {
        if (name == QLatin1String(kPulseStream)) {
            OpenedStream opened = streamOpening.valid() ? streamOpening.get()
                                                        : OpenStream(fs, engine->synth_, options);
            if (opened.stream) {
                engine->stream_ = std::move(opened.stream);
                engine->driverName_ = name;
                return engine;
            }
            qCInfo(lcSound, "%s", qPrintable(opened.why));
            continue;
        }
        fs.fluid_settings_setstr(settings, "audio.driver", name.toLatin1().constData());
        engine->driver_ = fs.new_fluid_audio_driver(settings, engine->synth_);
        if (engine->driver_) {
            engine->driverName_ = name;
            return engine;
        }
    }
    *error = QStringLiteral("no audio output could be opened (tried %1)")
                 .arg(options.audioDrivers.join(QStringLiteral(", ")));
    return nullptr;
}

FluidSynthEngine::~FluidSynthEngine()
{
    if (presets_.valid())
        presets_.wait();
    stream_.reset();
    if (driver_) {
        fs_->delete_fluid_audio_driver(driver_);
        driver_ = nullptr;
    }
    if (synth_) {
        fs_->delete_fluid_synth(synth_);
        synth_ = nullptr;
    }
    if (settings_) {
        fs_->delete_fluid_settings(settings_);
        settings_ = nullptr;
    }
}

void FluidSynthEngine::WaitForPresets() const
{
    std::call_once(presetsChosen_, [this] {
        if (presets_.valid())
            presets_.wait();
    });
}

bool FluidSynthEngine::sendShort(quint32 message)
{
    WaitForPresets();
    const int status = static_cast<int>(message & kStatusKindMask);
    const int channel = static_cast<int>(message & kChannelMask);
    const int data1 = static_cast<int>((message >> 8) & 0x7F);
    const int data2 = static_cast<int>((message >> 16) & 0x7F);
    int result = FLUID_FAILED;
    switch (status) {
        case kNoteOnStatus:  // a velocity of 0 is a note-off, as MIDI says
            result = data2 > 0 ? fs_->fluid_synth_noteon(synth_, channel, data1, data2)
                               : fs_->fluid_synth_noteoff(synth_, channel, data1);
            break;
        case kNoteOffStatus:
            result = fs_->fluid_synth_noteoff(synth_, channel, data1);
            break;
        case kControlChangeStatus:
            result = fs_->fluid_synth_cc(synth_, channel, data1, data2);
            break;
        case kProgramChangeStatus:
            result = fs_->fluid_synth_program_change(synth_, channel, data1);
            break;
        case kPitchBendStatus:
            result = fs_->fluid_synth_pitch_bend(synth_, channel, data1 | (data2 << 7));
            break;
        default:
            break;
    }
    // A stream that went quiet at rest starts again for the note.
    if (stream_ && status == kNoteOnStatus && data2 > 0)
        stream_->wake();
    // Releasing a key that is not sounding is not an error for the caller.
    return result == FLUID_OK || status == kNoteOffStatus ||
           (status == kNoteOnStatus && data2 == 0);
}

int FluidSynthEngine::activeVoices() const
{
    return fs_->fluid_synth_get_active_voice_count(synth_);
}

int FluidSynthEngine::programOf(int channel) const
{
    WaitForPresets();
    int soundfontId = 0, bank = 0, program = 0;
    fs_->fluid_synth_get_program(synth_, channel, &soundfontId, &bank, &program);
    return program;
}

void FluidSynthEngine::render(float *left, float *right, int frames)
{
    WaitForPresets();
    fs_->fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
}

}  // namespace onkai
