#include "fluidsynthengine.h"

#include <fluidsynth.h>

#include <QFileInfo>

#include <mutex>

namespace onkai {

namespace {

// FluidSynth chats on standard error about every driver it tries; keep only
// its errors, which explain why no sound could be had.
void QuietFluidSynthLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    });
}

}  // namespace

QStringList FluidSynthEngine::DefaultSoundfonts()
{
    return {
        QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"),
        QStringLiteral("/usr/share/sounds/sf3/default-GM.sf3"),
        QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2"),
        QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"),
    };
}

QStringList FluidSynthEngine::DefaultAudioDrivers()
{
    // PipeWire desktops serve the PulseAudio protocol too.
    return {QStringLiteral("pulseaudio"), QStringLiteral("alsa")};
}

std::unique_ptr<FluidSynthEngine> FluidSynthEngine::Create(const Options &options, QString *error)
{
    QuietFluidSynthLog();
    std::unique_ptr<FluidSynthEngine> engine(new FluidSynthEngine);
    engine->settings_ = new_fluid_settings();
    if (!engine->settings_) {
        *error = QStringLiteral("FluidSynth could not create its settings");
        return nullptr;
    }
    fluid_settings_t *settings = engine->settings_;
    fluid_settings_setnum(settings, "synth.sample-rate", options.sampleRate);
    fluid_settings_setint(settings, "audio.period-size", options.periodSize);
    fluid_settings_setint(settings, "audio.periods", options.periods);
    // Without this PulseAudio grows the buffer, and with it the latency.
    fluid_settings_setint(settings, "audio.pulseaudio.adjust-latency", 0);
    fluid_settings_setstr(settings, "audio.pulseaudio.media-role", "music");

    engine->synth_ = new_fluid_synth(settings);
    if (!engine->synth_) {
        *error = QStringLiteral("FluidSynth could not create a synthesizer");
        return nullptr;
    }
    for (const QString &path : options.soundfonts) {
        const QByteArray native = QFileInfo(path).absoluteFilePath().toLocal8Bit();
        if (!QFileInfo(path).isFile() || !fluid_is_soundfont(native.constData()))
            continue;
        if (fluid_synth_sfload(engine->synth_, native.constData(), 1) != FLUID_FAILED) {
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
    fluid_settings_getnum(settings, "synth.sample-rate", &rate);
    engine->sampleRate_ = rate;

    if (options.audioDrivers.isEmpty())
        return engine;
    for (const QString &name : options.audioDrivers) {
        fluid_settings_setstr(settings, "audio.driver", name.toLatin1().constData());
        engine->driver_ = new_fluid_audio_driver(settings, engine->synth_);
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
    if (driver_) {
        delete_fluid_audio_driver(driver_);
        driver_ = nullptr;
    }
    if (synth_) {
        delete_fluid_synth(synth_);
        synth_ = nullptr;
    }
    if (settings_) {
        delete_fluid_settings(settings_);
        settings_ = nullptr;
    }
}

bool FluidSynthEngine::sendShort(quint32 message)
{
    const int status = static_cast<int>(message & 0xF0);
    const int channel = static_cast<int>(message & 0x0F);
    const int data1 = static_cast<int>((message >> 8) & 0x7F);
    const int data2 = static_cast<int>((message >> 16) & 0x7F);
    int result = FLUID_FAILED;
    switch (status) {
        case 0x90:  // a velocity of 0 is a note-off, as MIDI says
            result = data2 > 0 ? fluid_synth_noteon(synth_, channel, data1, data2)
                               : fluid_synth_noteoff(synth_, channel, data1);
            break;
        case 0x80:
            result = fluid_synth_noteoff(synth_, channel, data1);
            break;
        case 0xB0:
            result = fluid_synth_cc(synth_, channel, data1, data2);
            break;
        case 0xC0:
            result = fluid_synth_program_change(synth_, channel, data1);
            break;
        case 0xE0:
            result = fluid_synth_pitch_bend(synth_, channel, data1 | (data2 << 7));
            break;
        default:
            break;
    }
    // Releasing a key that is not sounding is not an error for the caller.
    return result == FLUID_OK || status == 0x80 || (status == 0x90 && data2 == 0);
}

void FluidSynthEngine::render(float *left, float *right, int frames)
{
    fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
}

}  // namespace onkai
