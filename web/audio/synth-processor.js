// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The AudioWorklet processor kProcessorName ('onkai-synth'): FluidSynth
// playing the page's short MIDI messages into a stereo output.
// libfluidsynth-*.js must have been added to the same worklet first (it
// leaves its emscripten module in AudioWorkletGlobalScope.wasmModule).
//
// Its messages, what each asks and when it is applied, are described in
// synth-messages.js, which the page's side imports too.
//
// Made with processorOptions { rests: true } (live sound; an offline render
// plays every frame, so that it is the same sample for sample as the build's
// check), the processor costs next to nothing at rest: once no voice sounds and the
// reverb's and chorus's tails have fallen below kRestLevel for kRestQuanta
// render quanta, it stops calling FluidSynth and outputs silence, until the
// next message is due. Only whole quanta are left out, so FluidSynth's
// 64-frame blocks stay on the context's multiples of 64. It tells the page
// when it rests with nothing held, so that the page can suspend the context
// (a resting worklet still costs the audio thread a call every quantum).

import {FluidEngine, kFluidBlockFrames, waitForModule} from './fluid-engine.js';
import {appliedMessage, appliedRecord, droppedMessage, errorMessage, kDropNotes, kImmediately, kMidi, kProcessorName, kRememberedFrames, kSilence, kSoundfont, kSync, readyMessage, restingMessage, syncedMessage,} from './synth-messages.js';

const kRestLevel = 1e-5;  // -100 dBFS
const kRestQuanta = 32;   // about 85 ms at 48 kHz

class SynthProcessor extends AudioWorkletProcessor {
    constructor(options) {
        super();
        this.rests_ = options?.processorOptions?.rests === true;
        this.engine_ = null;
        this.immediate_ = [];         // { id, bytes } or { silence: true }, in arrival order
        this.scheduled_ = [];         // { id, bytes, frame }, by frame then arrival
        this.waiting_ = [];           // { id, bytes, after, delay }: their message not yet applied
        this.soundedAt_ = new Map();  // id -> frame it sounded at, the last kRememberedFrames
        this.failed_ = false;
        this.quietQuanta_ = 0;  // rendered quanta in a row with no voice and no sound above kRestLevel
        this.renderedFrames_ = 0;
        this.nextFrame_ = null;     // the frame the next quantum starts at, unless the context skips some
        this.skippedFrames_ = 0;    // skipped so far
        this.received_ = 0;         // 'midi' and 'silence' messages had
        this.toldResting_ = false;  // 'resting' sent since the last rendered quantum
        this.port.onmessage = (event) => this.receive_(event.data);
    }

    receive_(message) {
        switch (message.type) {
            case kSoundfont:
                this.load_(message.bytes);
                break;
            case kMidi:
                ++this.received_;
                if (message.after !== undefined) {
                    this.follow_({id: message.id, bytes: message.bytes, after: message.after, delay: message.delay});
                } else if (message.frame === kImmediately) {
                    this.immediate_.push({id: message.id, bytes: message.bytes});
                } else {
                    const moved = message.skipped === undefined ? 0 : this.skippedFrames_ - message.skipped;
                    this.schedule_({id: message.id, bytes: message.bytes, frame: message.frame + moved});
                }
                break;
            case kSilence:
                ++this.received_;
                this.immediate_.push({silence: true});
                break;
            case kDropNotes:
                this.dropNotes_();
                break;
            case kSync:
                this.port.postMessage(syncedMessage(message.token, {
                    frame: currentFrame,
                    renderedFrames: this.renderedFrames_,
                    skippedFrames: this.skippedFrames_,
                }));
                break;
            default:
                break;
        }
    }

    schedule_(message) {
        let i = this.scheduled_.length;
        while (i > 0 && this.scheduled_[i - 1].frame > message.frame)
            --i;
        this.scheduled_.splice(i, 0, message);
    }

    // Schedules a message stamped relative to another once that one's frame
    // is known; until then it waits.
    follow_(message) {
        const base = this.soundedAt_.get(message.after);
        if (base === undefined) {
            this.waiting_.push(message);
            return;
        }
        this.schedule_({id: message.id, bytes: message.bytes, frame: base + Math.round(message.delay * sampleRate)});
    }

    dropNotes_() {
        const sounds = (bytes) => (bytes[0] & 0xf0) === 0x90 && bytes[2] > 0;
        const ids = [...this.scheduled_, ...this.waiting_].filter((m) => sounds(m.bytes)).map((m) => m.id);
        this.scheduled_ = this.scheduled_.filter((m) => !sounds(m.bytes));
        this.waiting_ = this.waiting_.filter((m) => !sounds(m.bytes));
        this.port.postMessage(droppedMessage(ids));
    }

    apply_(message, frame, records) {
        if (message.silence) {
            this.engine_.allNotesOff();
            return;
        }
        const sounded = SynthProcessor.effectFrame_(frame);
        if (this.engine_.apply(message.bytes)) {
            records.push(appliedRecord(message.id, sounded, Date.now(), this.skippedFrames_));
        }
        this.soundedAt_.set(message.id, sounded);
        if (this.soundedAt_.size > kRememberedFrames)
            this.soundedAt_.delete(this.soundedAt_.keys().next().value);
        if (this.waiting_.some((m) => m.after === message.id)) {
            const released = this.waiting_.filter((m) => m.after === message.id);
            this.waiting_ = this.waiting_.filter((m) => m.after !== message.id);
            for (const m of released)
                this.follow_(m);
        }
    }

    async load_(bytes) {
        try {
            const module = await waitForModule(AudioWorkletGlobalScope.wasmModule);
            const engine = new FluidEngine(module, sampleRate);
            engine.loadSoundfont(bytes);
            this.engine_ = engine;
            this.port.postMessage(readyMessage(currentFrame, engine.version()));
        } catch (error) {
            this.failed_ = true;
            this.port.postMessage(errorMessage(String(error?.message ?? error)));
        }
    }

    // The context frame at which FluidSynth sounds a message applied at
    // context frame `at`: rendering began on a quantum boundary, so the
    // synthesizer's blocks lie on multiples of kFluidBlockFrames.
    static effectFrame_(at) { return Math.ceil(at / kFluidBlockFrames) * kFluidBlockFrames; }

    // Moves everything reckoned in context frames on by frames the context
    // passed without rendering them.
    skip_(frames) {
        this.skippedFrames_ += frames;
        for (const message of this.scheduled_)
            message.frame += frames;
        for (const [id, frame] of this.soundedAt_)
            this.soundedAt_.set(id, frame + frames);
    }

    render_(left, right, offset, frames) {
        this.engine_.render(left, right, offset, frames);
        this.renderedFrames_ += frames;
    }

    // Counts the quanta in a row that ended with nothing sounding.
    noteQuiet_(left, right) {
        let quiet = this.engine_.activeVoiceCount() === 0;
        for (let i = 0; quiet && i < left.length; ++i) {
            quiet = Math.abs(left[i]) < kRestLevel && Math.abs(right[i]) < kRestLevel;
        }
        this.quietQuanta_ = quiet ? this.quietQuanta_ + 1 : 0;
    }

    process(inputs, outputs) {
        const [left, right] = outputs[0];
        const quantum = left.length;
        const start = currentFrame;
        const end = start + quantum;
        if (this.nextFrame_ !== null && start > this.nextFrame_)
            this.skip_(start - this.nextFrame_);
        this.nextFrame_ = end;
        if (!this.engine_)
            return !this.failed_;
        const due = this.immediate_.length > 0 || (this.scheduled_.length > 0 && this.scheduled_[0].frame < end);
        if (!due && this.rests_ && this.quietQuanta_ >= kRestQuanta) {
            left.fill(0);
            right.fill(0);
            if (!this.toldResting_ && this.scheduled_.length === 0 && this.waiting_.length === 0) {
                this.toldResting_ = true;
                this.port.postMessage(restingMessage(this.received_));
            }
            return true;
        }
        this.toldResting_ = false;
        const records = [];
        for (const message of this.immediate_)
            this.apply_(message, start, records);
        this.immediate_.length = 0;
        let at = 0;
        while (this.scheduled_.length > 0 && this.scheduled_[0].frame < end) {
            const next = this.scheduled_.shift();
            const offset = Math.max(at, next.frame - start);
            if (offset > at) {
                this.render_(left, right, at, offset - at);
                at = offset;
            }
            this.apply_(next, start + at, records);
        }
        this.render_(left, right, at, quantum - at);
        if (due)
            this.quietQuanta_ = 0;
        this.noteQuiet_(left, right);
        if (records.length > 0)
            this.port.postMessage(appliedMessage(records));
        return true;
    }
}

registerProcessor(kProcessorName, SynthProcessor);
