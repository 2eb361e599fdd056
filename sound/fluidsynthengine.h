// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "pulsestream.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_audio_driver_t;

namespace onkai {

class SoundfontRecord;
struct FluidSynthLibrary;

// Owns FluidSynth's native handles: settings, the synthesizer with one General
// MIDI soundfont, and (unless rendering offline) what plays it: the program's
// own stream on the desktop's audio server, or one of FluidSynth's audio
// drivers. They are torn down in reverse order: stream or driver,
// synthesizer, settings.
//
// Threading: the stream and FluidSynth's drivers render on their own thread;
// the calls here are safe from the window thread because the synthesizer API
// locks. An engine that plays may still be loading its soundfont or choosing
// its channels' presets on a thread of its own when Create returns;
// sendShort, render, programOf and soundfont wait for that to finish, and so
// does the destructor.
class FluidSynthEngine {
public:
    // The audio driver name of the program's own stream on the desktop's
    // audio server; every other name is one of FluidSynth's drivers.
    static constexpr const char *kPulseStream = "pulse-stream";
    // synth.gain for the live sound. At FluidSynth's own 0.2 the loudest
    // instrument (the koto, over every scale's highest and lowest notes and
    // a phrase whose notes overlap) peaks at about -15.5 dBFS in the louder
    // channel of a stereo sink, the piano 4 dB lower (bench_sound); this is
    // 2.95 times that, 9.4 dB more, which brings the loudest to -6 dBFS and
    // leaves room before full scale. Exports are scaled to their own level
    // instead (see normalizePeak) and keep FluidSynth's.
    static constexpr double kLiveGain = 0.59;

    struct Options {
        QStringList soundfonts;    // tried in order; the first that loads is used
        QStringList audioDrivers;  // tried in order; empty means offline rendering
        double sampleRate = 48000;
        int periodSize = 256;  // FluidSynth's drivers: frames per audio period, about 5 ms
        int periods = 2;       // FluidSynth's drivers
        // The ALSA device FluidSynth's alsa driver opens; empty keeps its own
        // ("default").
        QString alsaDevice;
        // The own stream's period, in frames, and its first target length,
        // in periods: three of 128 frames (8 ms) gives about 9 ms from
        // note-on to sound at a PulseAudio sink, against 12 ms for three of
        // 256 (bench_sound --candidates); where that is too short for the
        // machine the stream lengthens itself after each dropout in sound,
        // up to streamMaxPeriods. PipeWire's PulseAudio server takes no
        // period under 256 frames: the stream then asks for three of those
        // (see PulseStream).
        int streamPeriodFrames = PulseStream::Options{}.periodFrames;
        int streamPeriods = 3;
        int streamMaxPeriods = 16;  // about 43 ms of 128-frame periods
        // How the own stream starts again after a rest (bench_sound compares them).
        PulseStream::Resume streamResume = PulseStream::Options{}.resume;
        double streamResumeAdvanceMs = PulseStream::Options{}.resumeAdvanceMs;
        // Load each instrument's samples when a channel first selects it
        // rather than the whole soundfont up front. The drum channel (10)
        // then has no kit until a program change on it chooses one.
        bool dynamicSamples = true;
        // Where the soundfonts that loaded in full are remembered (see
        // SoundfontRecord); empty remembers none.
        QString soundfontRecord;
        // FluidSynth's synth.gain, the factor on every voice; unset keeps
        // FluidSynth's own (0.2), which offline renders (exports) keep so
        // that their samples stay as they are.
        std::optional<double> gain;
    };

    // The General MIDI soundfonts found in the system's data folders
    // (XDG_DATA_DIRS, /usr/local, a sandbox's own), in order of preference.
    static QStringList defaultSoundfonts();
    // The desktop's audio server, then the sound card directly.
    static QStringList defaultAudioDrivers();

    // FluidSynth's version, as SoundfontRecord keeps it; empty when the
    // library cannot be loaded.
    static QString version();

    // Starts an engine, or returns null with a reason in *error when no
    // soundfont loads or no audio driver opens.
    static std::unique_ptr<FluidSynthEngine> create(const Options &options, QString *error);

    // A new offline engine in the state that create() leaves one made with
    // this engine's options, playing this engine's soundfont instead of
    // loading it again: its synthesizer is new (voices, channels, reverb and
    // chorus as FluidSynth makes them), so it renders what a fresh engine
    // renders, sample for sample. Only for an engine made without an audio
    // driver; null with a reason in *error otherwise. This engine keeps the
    // samples of every instrument a copy played loaded for the next copy.
    // Threading: the copy and this engine share the soundfont's bookkeeping,
    // which FluidSynth does not lock across synthesizers; use both from one
    // thread, and destroy the copy first.
    std::unique_ptr<FluidSynthEngine> freshCopy(QString *error);

    ~FluidSynthEngine();
    FluidSynthEngine(const FluidSynthEngine &) = delete;
    FluidSynthEngine &operator=(const FluidSynthEngine &) = delete;

    // Plays one channel message at once (note-on and note-off, controllers,
    // program change, pitch bend). Returns false if FluidSynth refused it.
    bool sendShort(quint32 message);

    // Renders frames of stereo audio into two buffers; only for an engine
    // made without an audio driver.
    void render(float *left, float *right, int frames);

    // Voices sounding now, release and all.
    int activeVoices() const;
    // The General MIDI program (0-127) that channel (0-15) plays now.
    int programOf(int channel) const;

    QString soundfont() const;

    // Sets what is called, once, when the soundfont that loads on a thread of
    // its own (see Create) turns out not to load, nor any after it: on that
    // thread, or here at once when that is already known. It is called with
    // a lock held that this call and the destructor take: it must not block.
    void onLoadFailed(std::function<void()> failed);
    QString audioDriver() const { return driverName_; }
    double sampleRate() const { return sampleRate_; }
    // The own stream, when that is what plays; null otherwise.
    const PulseStream *stream() const { return stream_.get(); }

private:
    struct OpenedStream;

    FluidSynthEngine();

    // Create's steps, in order. Those that return bool give false with a
    // reason in *error.
    //
    // The settings from options, and the synthesizer made with them.
    bool makeSynthesizer(const Options &options, QString *error);
    // The first of options.soundfonts that FluidSynth takes, loaded here or,
    // when the engine plays, on a thread of its own (see Create).
    bool loadFirstSoundfont(const Options &options, QString *error);
    // After the soundfont soundfontId has loaded here: with samples loaded
    // per instrument, chooses the presets the load left unchosen, on a thread
    // of its own when playing. The engine is ready after that.
    void choosePresets(int soundfontId, bool playing, bool dynamicSamples);
    // The first of options.audioDrivers that opens, playing the synthesizer.
    // streamOpening holds the own stream when its opening was started early.
    bool openAudioOutput(const Options &options, std::future<OpenedStream> &streamOpening,
                         QString *error);
    // The own stream on the desktop's audio server, playing the synthesizer;
    // may run on a thread of its own while the soundfont loads.
    OpenedStream openStream(const Options &options) const;

    // Loads the first of candidates that loads, then chooses the presets;
    // on a thread of Create's making. What fails to load is forgotten.
    void loadSoundfont(const QStringList &candidates, const SoundfontRecord &record);
    // Returns once the soundfont has loaded and every melodic channel has its
    // instrument (see Create).
    void waitUntilLoaded() const;
    // Keeps the samples of the instrument at bank and program loaded, on a
    // channel of this engine's that plays nothing (see freshCopy).
    void keepInstrument(int bank, int program);

    const FluidSynthLibrary *fs_ = nullptr;
    _fluid_hashtable_t *settings_ = nullptr;
    _fluid_synth_t *synth_ = nullptr;
    _fluid_audio_driver_t *driver_ = nullptr;
    std::unique_ptr<PulseStream> stream_;
    std::atomic<bool> ready_{false};  // see waitUntilLoaded
    std::future<void> loading_;       // the soundfont's load or the presets' choice
    mutable std::once_flag loaded_;
    std::mutex failureMutex_;             // guards the two below
    bool loadFailed_ = false;             // the background load found no soundfont
    std::function<void()> onLoadFailed_;  // see onLoadFailed
    QString soundfont_;
    int soundfontId_ = -1;  // FluidSynth's id of soundfont_, once loaded
    QString driverName_;
    double sampleRate_ = 0;
    Options options_;  // as create() was given them
    // For a copy: the engine whose soundfont it plays; null otherwise.
    FluidSynthEngine *soundfontOwner_ = nullptr;
    // For an engine that copies have played: the (bank, program) of the
    // instruments kept loaded, one a channel from channel 1 on.
    std::vector<std::pair<int, int>> keptInstruments_;
};

}  // namespace onkai
