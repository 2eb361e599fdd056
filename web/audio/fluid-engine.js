// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// One FluidSynth synthesizer inside the emscripten module of
// libfluidsynth-*.js (js-synthesizer's build of FluidSynth). The same code
// runs in the page's AudioWorklet and in node (the build's pitch check), so
// that both play through the same synthesizer with the same settings.
//
// Not thread-safe: an engine belongs to the scope (worklet or node) that made
// it, and all calls come from that scope's one thread.

// The desktop edition's settings: sound/fluidsynthengine.cpp leaves these
// at the defaults of Debian 12's FluidSynth 2.3.1, the values below. FluidSynth
// 2.4 changed the reverb's and the chorus's defaults, so every one is set
// here, whatever build is loaded.
export const kSynthSettings = Object.freeze({
    gain: 0.2,       // master gain
    polyphony: 256,  // voices
    midiChannels: 16,
    reverb: true,
    chorus: true,
    numbers: Object.freeze({
        'synth.reverb.room-size': 0.2,
        'synth.reverb.damp': 0,
        'synth.reverb.width': 0.5,
        'synth.reverb.level': 0.9,
        'synth.chorus.level': 2,
        'synth.chorus.speed': 0.3,  // Hz
        'synth.chorus.depth': 8,    // ms
    }),
    integers: Object.freeze({
        'synth.chorus.nr': 3,  // voices of the chorus
    }),
});

// FluidSynth renders in blocks of this many frames; a message given to it
// between blocks takes effect at the start of the next block.
export const kFluidBlockFrames = 64;

// Short MIDI message status nibbles (channel in the low nibble).
const kNoteOff = 0x80;
const kNoteOn = 0x90;
const kControlChange = 0xb0;
const kProgramChange = 0xc0;
const kPitchBend = 0xe0;

// FluidSynth's log levels for warnings and errors (fluid_log_level).
const kLogError = 1;
const kLogDebug = 4;

const kMaxRenderFrames = 4096;  // frames per render call the scratch holds
const kFloatBytes = 4;

// Resolves once the emscripten runtime of module is initialised.
export function waitForModule(module) {
    if (module.calledRun)
        return Promise.resolve(module);
    return new Promise((resolve) => {
        module.addOnPostRun(() => resolve(module));
    });
}

export class FluidEngine {
    // module: an initialised libfluidsynth emscripten module (waitForModule).
    // sampleRate in Hz. Throws an Error when FluidSynth makes no synthesizer.
    constructor(module, sampleRate) {
        this.module_ = module;
        // The emscripten build reports its file-system stubs as errors on every
        // load; failures show in return values, so FluidSynth's log is dropped.
        for (let level = kLogError; level <= kLogDebug; ++level)
            module._fluid_set_log_function(level, 0, 0);
        const setInt = module.cwrap('fluid_settings_setint', 'number', ['number', 'string', 'number']);
        const setNum = module.cwrap('fluid_settings_setnum', 'number', ['number', 'string', 'number']);
        this.settings_ = module._new_fluid_settings();
        setNum(this.settings_, 'synth.sample-rate', sampleRate);
        setNum(this.settings_, 'synth.gain', kSynthSettings.gain);
        setInt(this.settings_, 'synth.polyphony', kSynthSettings.polyphony);
        setInt(this.settings_, 'synth.midi-channels', kSynthSettings.midiChannels);
        setInt(this.settings_, 'synth.reverb.active', kSynthSettings.reverb ? 1 : 0);
        setInt(this.settings_, 'synth.chorus.active', kSynthSettings.chorus ? 1 : 0);
        for (const [name, value] of Object.entries(kSynthSettings.numbers))
            setNum(this.settings_, name, value);
        for (const [name, value] of Object.entries(kSynthSettings.integers))
            setInt(this.settings_, name, value);
        this.synth_ = module._new_fluid_synth(this.settings_);
        if (!this.synth_) {
            module._delete_fluid_settings(this.settings_);
            throw new Error('FluidSynth could not create a synthesizer');
        }
        this.sfload_ = module.cwrap('fluid_synth_sfload', 'number', ['number', 'string', 'number']);
        this.scratch_ = module._malloc(2 * kMaxRenderFrames * kFloatBytes);
        this.sampleRate = sampleRate;
    }

    // The FluidSynth version the module was built from, e.g. "2.4.6".
    version() { return this.module_.UTF8ToString(this.module_._fluid_version_str()); }

    // Loads an SF2 file given as bytes (ArrayBuffer or Uint8Array) and selects
    // its presets on every channel. Returns the soundfont id; throws on a file
    // FluidSynth does not take.
    loadSoundfont(bytes) {
        const name = '/onkai.sf2';
        this.module_.FS.writeFile(name, new Uint8Array(bytes));
        const id = this.sfload_(this.synth_, name, 1);
        this.module_.FS.unlink(name);
        if (id < 0)
            throw new Error('FluidSynth did not load the soundfont');
        return id;
    }

    // Applies one short MIDI message (an array of 2 or 3 bytes). Note-on with
    // velocity 0 is a note-off, as FluidSynth takes it. Returns false for a
    // message this engine does not play (system messages, wrong length).
    apply(bytes) {
        const m = this.module_;
        const status = bytes[0] & 0xf0;
        const channel = bytes[0] & 0x0f;
        const twoBytes = status === kProgramChange;
        if (bytes.length !== (twoBytes ? 2 : 3) || status < kNoteOff)
            return false;
        switch (status) {
            case kNoteOn:
                m._fluid_synth_noteon(this.synth_, channel, bytes[1], bytes[2]);
                return true;
            case kNoteOff:
                m._fluid_synth_noteoff(this.synth_, channel, bytes[1]);
                return true;
            case kControlChange:
                m._fluid_synth_cc(this.synth_, channel, bytes[1], bytes[2]);
                return true;
            case kProgramChange:
                m._fluid_synth_program_change(this.synth_, channel, bytes[1]);
                return true;
            case kPitchBend:
                m._fluid_synth_pitch_bend(this.synth_, channel, bytes[1] | (bytes[2] << 7));
                return true;
            default:
                return false;
        }
    }

    // Releases every sounding note on every channel (their release tails play).
    allNotesOff() { this.module_._fluid_synth_all_notes_off(this.synth_, -1); }

    activeVoiceCount() { return this.module_._fluid_synth_get_active_voice_count(this.synth_); }

    // Renders frames of stereo sound into left and right (Float32Arrays) from
    // index offset on.
    render(left, right, offset, frames) {
        const m = this.module_;
        while (frames > 0) {
            const n = Math.min(frames, kMaxRenderFrames);
            const leftPtr = this.scratch_;
            const rightPtr = this.scratch_ + kMaxRenderFrames * kFloatBytes;
            m._fluid_synth_write_float(this.synth_, n, leftPtr, 0, 1, rightPtr, 0, 1);
            // The heap view is read after the call: the heap may have grown.
            const heap = m.HEAPF32;
            left.set(heap.subarray(leftPtr / kFloatBytes, leftPtr / kFloatBytes + n), offset);
            right.set(heap.subarray(rightPtr / kFloatBytes, rightPtr / kFloatBytes + n), offset);
            offset += n;
            frames -= n;
        }
    }

    // Frees the synthesizer; the engine is unusable afterwards.
    delete() {
        if (!this.synth_)
            return;
        this.module_._free(this.scratch_);
        this.module_._delete_fluid_synth(this.synth_);
        this.module_._delete_fluid_settings(this.settings_);
        this.synth_ = 0;
    }
}
