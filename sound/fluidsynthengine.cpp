// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "fluidsynthengine.h"

#include "fluidsynthlibrary.h"
#include "midimessage.h"
#include "pulsestream.h"
#include "soundfontrecord.h"
#include "soundlog.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <functional>
#include <future>
#include <utility>

namespace onkai {

QStringList FluidSynthEngine::defaultSoundfonts()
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

QStringList FluidSynthEngine::defaultAudioDrivers()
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
void selectMelodicPresets(const FluidSynthLibrary &fs, fluid_synth_t *synth, int soundfontId)
{
    for (int channel = 0; channel < kChannels; ++channel) {
        if (channel != kDrumChannel)
            fs.fluid_synth_program_select(synth, channel, soundfontId, 0, 0);
    }
}

// Whether FluidSynth takes path for a soundfont by its first bytes.
bool recognised(const FluidSynthLibrary &fs, const QString &path)
{
    return QFileInfo(path).isFile() &&
           fs.fluid_is_soundfont(QFileInfo(path).absoluteFilePath().toLocal8Bit().constData());
}

// Loads the soundfont at path into synth; its id, or FLUID_FAILED. With
// samples loaded per instrument the presets are chosen afterwards, not by
// the load, which would also load a drum kit.
int loadSoundfontFile(const FluidSynthLibrary &fs, fluid_synth_t *synth, const QString &path,
                      bool dynamicSamples)
{
    const QByteArray native = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    return fs.fluid_synth_sfload(synth, native.constData(), dynamicSamples ? 0 : 1);
}

// A soundfont loader that gives the soundfont already loaded that it holds,
// whatever the name asked for (see freshCopy).
fluid_sfont_t *handOverSoundfont(fluid_sfloader_t *loader, const char *)
{
    const FluidSynthLibrary *fs = FluidSynthLibrary::get(nullptr);
    return fs ? static_cast<fluid_sfont_t *>(fs->fluid_sfloader_get_data(loader)) : nullptr;
}

}  // namespace

FluidSynthEngine::FluidSynthEngine() = default;

QString FluidSynthEngine::version()
{
    const FluidSynthLibrary *fs = FluidSynthLibrary::get(nullptr);
    return fs ? QString::fromLatin1(fs->fluid_version_str()) : QString();
}

struct FluidSynthEngine::OpenedStream {
    std::unique_ptr<PulseStream> stream;
    QString why;  // when it did not open
};

std::unique_ptr<FluidSynthEngine> FluidSynthEngine::create(const Options &options, QString *error)
{
    const FluidSynthLibrary *library = FluidSynthLibrary::get(error);
    if (!library)
        return nullptr;
    routeFluidSynthLog(*library);
    std::unique_ptr<FluidSynthEngine> engine(new FluidSynthEngine);
    engine->fs_ = library;
    engine->options_ = options;
    if (!engine->makeSynthesizer(options, error))
        return nullptr;
    // The own stream, when it comes first, connects while the soundfont
    // loads. Declared after engine, so that a stream left here on a failure
    // goes before the synthesizer it plays.
    std::future<OpenedStream> streamOpening;
    if (!options.audioDrivers.isEmpty() &&
        options.audioDrivers.first() == QLatin1String(kPulseStream)) {
        streamOpening =
            std::async(std::launch::async, &FluidSynthEngine::openStream, engine.get(), options);
    }
    if (!engine->loadFirstSoundfont(options, error))
        return nullptr;
    double rate = 0;
    library->fluid_settings_getnum(engine->settings_, "synth.sample-rate", &rate);
    engine->sampleRate_ = rate;

    if (options.audioDrivers.isEmpty())
        return engine;
    if (!engine->openAudioOutput(options, streamOpening, error))
        return nullptr;
    return engine;
}

bool FluidSynthEngine::makeSynthesizer(const Options &options, QString *error)
{
    const FluidSynthLibrary &fs = *fs_;
    settings_ = fs.new_fluid_settings();
    if (!settings_) {
        *error = QStringLiteral("FluidSynth could not create its settings");
        return false;
    }
    fs.fluid_settings_setnum(settings_, "synth.sample-rate", options.sampleRate);
    fs.fluid_settings_setint(settings_, "audio.period-size", options.periodSize);
    fs.fluid_settings_setint(settings_, "audio.periods", options.periods);
    if (!options.alsaDevice.isEmpty())
        fs.fluid_settings_setstr(settings_, "audio.alsa.device",
                                 options.alsaDevice.toLocal8Bit().constData());
    // Without this PulseAudio grows the buffer, and with it the latency.
    fs.fluid_settings_setint(settings_, "audio.pulseaudio.adjust-latency", 0);
    fs.fluid_settings_setstr(settings_, "audio.pulseaudio.media-role", "music");
    fs.fluid_settings_setint(settings_, "synth.dynamic-sample-loading",
                             options.dynamicSamples ? 1 : 0);
    if (options.gain)
        fs.fluid_settings_setnum(settings_, "synth.gain", *options.gain);

    synth_ = fs.new_fluid_synth(settings_);
    if (!synth_) {
        *error = QStringLiteral("FluidSynth could not create a synthesizer");
        return false;
    }
    return true;
}

// Until ready_ the stream plays silence without asking the synthesizer,
// which is busy loading: a stream that waited for it would drop out, and
// lengthen its buffer for good.
FluidSynthEngine::OpenedStream FluidSynthEngine::openStream(const Options &options) const
{
    PulseStream::Options streamOptions;
    streamOptions.sampleRate = options.sampleRate;
    streamOptions.periodFrames = options.streamPeriodFrames;
    streamOptions.periods = options.streamPeriods;
    streamOptions.maxPeriods = options.streamMaxPeriods;
    streamOptions.resume = options.streamResume;
    streamOptions.resumeAdvanceMs = options.streamResumeAdvanceMs;
    const FluidSynthLibrary &fs = *fs_;
    fluid_synth_t *synth = synth_;
    const std::atomic<bool> &ready = ready_;
    // Notes sent while the server was away, and those it cut off, would all
    // sound at once on its return, late: every voice ends there, at once.
    // Channel settings (programs, controllers) stay.
    streamOptions.back = [&fs, synth, &ready] {
        if (ready.load(std::memory_order_acquire))
            fs.fluid_synth_all_sounds_off(synth, -1);
    };
    OpenedStream opened;
    opened.stream = PulseStream::open(
        streamOptions,
        [&fs, synth, &ready](float *interleaved, int frames) {
            if (ready.load(std::memory_order_acquire))
                fs.fluid_synth_write_float(synth, frames, interleaved, 0, 2, interleaved, 1, 2);
            else
                std::fill_n(interleaved, size_t(frames) * 2, 0.0f);
        },
        [&fs, synth, &ready] {
            return !ready.load(std::memory_order_acquire) ||
                   fs.fluid_synth_get_active_voice_count(synth) == 0;
        },
        &opened.why);
    return opened;
}

bool FluidSynthEngine::loadFirstSoundfont(const Options &options, QString *error)
{
    // Playing with samples loaded per instrument, what may wait is done on a
    // thread of its own: the whole load of a soundfont that loaded before
    // (see SoundfontRecord), else the choice of presets, which loads the
    // first instrument's samples.
    const bool playing = !options.audioDrivers.isEmpty() && options.dynamicSamples;
    const SoundfontRecord record(options.soundfontRecord, version());
    for (qsizetype i = 0; i < options.soundfonts.size(); ++i) {
        const QString &path = options.soundfonts.at(i);
        if (!recognised(*fs_, path))
            continue;
        if (playing && record.loadedBefore(path)) {
            soundfont_ = path;
            loading_ = std::async(std::launch::async, &FluidSynthEngine::loadSoundfont, this,
                                  options.soundfonts.mid(i), record);
            return true;
        }
        const int id = loadSoundfontFile(*fs_, synth_, path, options.dynamicSamples);
        if (id == FLUID_FAILED)
            continue;
        record.remember(path);
        soundfont_ = path;
        soundfontId_ = id;
        choosePresets(id, playing, options.dynamicSamples);
        return true;
    }
    *error = QStringLiteral("no General MIDI soundfont could be loaded (tried %1)")
                 .arg(options.soundfonts.join(QStringLiteral(", ")));
    return false;
}

void FluidSynthEngine::choosePresets(int soundfontId, bool playing, bool dynamicSamples)
{
    if (playing) {
        loading_ = std::async(std::launch::async, [this, soundfontId] {
            selectMelodicPresets(*fs_, synth_, soundfontId);
            ready_ = true;
        });
    } else {
        if (dynamicSamples)
            selectMelodicPresets(*fs_, synth_, soundfontId);
        ready_ = true;
    }
}

bool FluidSynthEngine::openAudioOutput(const Options &options,
                                       std::future<OpenedStream> &streamOpening, QString *error)
{
    for (const QString &name : options.audioDrivers) {
        if (name == QLatin1String(kPulseStream)) {
            OpenedStream opened = streamOpening.valid() ? streamOpening.get() : openStream(options);
            if (opened.stream) {
                stream_ = std::move(opened.stream);
                driverName_ = name;
                return true;
            }
            qCInfo(lcSound, "%s", qPrintable(opened.why));
            continue;
        }
        fs_->fluid_settings_setstr(settings_, "audio.driver", name.toLatin1().constData());
        driver_ = fs_->new_fluid_audio_driver(settings_, synth_);
        if (driver_) {
            driverName_ = name;
            return true;
        }
    }
    *error = QStringLiteral("no audio output could be opened (tried %1)")
                 .arg(options.audioDrivers.join(QStringLiteral(", ")));
    return false;
}

std::unique_ptr<FluidSynthEngine> FluidSynthEngine::freshCopy(QString *error)
{
    waitUntilLoaded();
    fluid_sfont_t *soundfont =
        soundfontId_ < 0 ? nullptr : fs_->fluid_synth_get_sfont_by_id(synth_, soundfontId_);
    if (driver_ || stream_ || !soundfont) {
        *error = QStringLiteral("only an offline engine with its soundfont can be copied");
        return nullptr;
    }
    std::unique_ptr<FluidSynthEngine> copy(new FluidSynthEngine);
    copy->fs_ = fs_;
    copy->options_ = options_;
    if (!copy->makeSynthesizer(options_, error))
        return nullptr;
    // The copy loads "the soundfont" as a fresh engine does, through a
    // loader that hands over this one's; the synthesizer owns the loader.
    fluid_sfloader_t *loader =
        fs_->new_fluid_sfloader(&handOverSoundfont, fs_->delete_fluid_sfloader);
    if (!loader) {
        *error = QStringLiteral("FluidSynth could not create a soundfont loader");
        return nullptr;
    }
    fs_->fluid_sfloader_set_data(loader, soundfont);
    fs_->fluid_synth_add_sfloader(copy->synth_, loader);
    const int id = loadSoundfontFile(*fs_, copy->synth_, soundfont_, options_.dynamicSamples);
    if (id == FLUID_FAILED) {
        *error = QStringLiteral("FluidSynth did not take the soundfont %1 again").arg(soundfont_);
        return nullptr;
    }
    // FluidSynth numbers a synthesizer's soundfonts from 1, so the copy's
    // id for the soundfont is this engine's too.
    copy->soundfontOwner_ = this;
    copy->soundfont_ = soundfont_;
    copy->soundfontId_ = id;
    copy->sampleRate_ = sampleRate_;
    copy->choosePresets(id, false, options_.dynamicSamples);
    return copy;
}

void FluidSynthEngine::keepInstrument(int bank, int program)
{
    const std::pair instrument{bank, program};
    constexpr int kFirstKeepingChannel = 1;  // channel 0 keeps the first instrument
    if ((bank == 0 && program == 0) ||
        std::find(keptInstruments_.begin(), keptInstruments_.end(), instrument) !=
            keptInstruments_.end() ||
        kFirstKeepingChannel + int(keptInstruments_.size()) >= kChannels)
        return;
    // A channel's program need not be in the soundfont (FluidSynth then
    // plays another): only one that is is kept.
    fluid_sfont_t *soundfont = fs_->fluid_synth_get_sfont_by_id(synth_, soundfontId_);
    if (!soundfont || !fs_->fluid_sfont_get_preset(soundfont, bank, program))
        return;
    const int channel = kFirstKeepingChannel + int(keptInstruments_.size());
    if (fs_->fluid_synth_program_select(synth_, channel, soundfontId_, bank, program) == FLUID_OK)
        keptInstruments_.push_back(instrument);
}

FluidSynthEngine::~FluidSynthEngine()
{
    onLoadFailed({});
    if (loading_.valid())
        loading_.wait();
    if (soundfontOwner_ && synth_ && soundfontId_ >= 0) {
        // What this copy played stays loaded in the owner for the next
        // copy; then the soundfont is given back, so that deleting this
        // synthesizer leaves it to its owner.
        for (int channel = 0; channel < kChannels; ++channel) {
            int soundfontId = 0, bank = 0, program = 0;
            if (fs_->fluid_synth_get_program(synth_, channel, &soundfontId, &bank, &program) ==
                    FLUID_OK &&
                soundfontId == soundfontId_)
                soundfontOwner_->keepInstrument(bank, program);
        }
        fs_->fluid_synth_sfunload(synth_, soundfontId_, 0);
    }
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

void FluidSynthEngine::loadSoundfont(const QStringList &candidates, const SoundfontRecord &record)
{
    for (const QString &path : candidates) {
        if (!recognised(*fs_, path))
            continue;
        const int id = loadSoundfontFile(*fs_, synth_, path, true);
        if (id == FLUID_FAILED) {
            qCWarning(lcSound, "the soundfont %s did not load again", qPrintable(path));
            record.forget(path);
            continue;
        }
        if (path != candidates.first())
            record.remember(path);
        soundfont_ = path;
        soundfontId_ = id;
        selectMelodicPresets(*fs_, synth_, id);
        ready_ = true;
        return;
    }
    qCWarning(lcSound, "no General MIDI soundfont could be loaded (tried %s): nothing sounds",
              qPrintable(candidates.join(QStringLiteral(", "))));
    soundfont_.clear();
    ready_ = true;
    const std::lock_guard lock(failureMutex_);
    loadFailed_ = true;
    if (onLoadFailed_)
        std::exchange(onLoadFailed_, {})();
}

void FluidSynthEngine::onLoadFailed(std::function<void()> failed)
{
    const std::lock_guard lock(failureMutex_);
    onLoadFailed_ = {};
    if (loadFailed_ && failed)
        failed();
    else
        onLoadFailed_ = std::move(failed);
}

void FluidSynthEngine::waitUntilLoaded() const
{
    std::call_once(loaded_, [this] {
        if (loading_.valid())
            loading_.wait();
    });
}

QString FluidSynthEngine::soundfont() const
{
    waitUntilLoaded();
    return soundfont_;
}

bool FluidSynthEngine::sendShort(quint32 message)
{
    waitUntilLoaded();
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
    waitUntilLoaded();
    int soundfontId = 0, bank = 0, program = 0;
    fs_->fluid_synth_get_program(synth_, channel, &soundfontId, &bank, &program);
    return program;
}

void FluidSynthEngine::render(float *left, float *right, int frames)
{
    waitUntilLoaded();
    fs_->fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
}

}  // namespace onkai
