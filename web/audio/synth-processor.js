// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The AudioWorklet processor 'onkai-synth': FluidSynth playing the page's
// short MIDI messages into a stereo output. libfluidsynth-*.js must have been
// added to the same worklet first (it leaves its emscripten module in
// AudioWorkletGlobalScope.wasmModule).
//
// Port protocol, page to processor:
//   { type: 'soundfont', bytes: ArrayBuffer }  once, first
//   { type: 'midi', id, bytes, frame[, skipped] }
//                                       apply bytes at context frame `frame`
//                                       (-1: as soon as possible); with skipped,
//                                       a frame reckoned when the processor had
//                                       counted that many skipped (see below),
//                                       moved on by those counted since
//   { type: 'midi', id, bytes, after, delay }
//                                       apply bytes `delay` seconds after the
//                                       frame at which message `after` sounds;
//                                       it waits until that one is applied
//   { type: 'silence' }                 all notes off, as soon as possible
//   { type: 'drop-notes' }              forget every scheduled or waiting note-on
//                                       (velocity above 0); the other ones
//                                       keep their frames, so no key is left on
//   { type: 'sync', token }             answered with { type: 'synced', token, frame,
//                                       renderedFrames, skippedFrames } once every message
//                                       before it is queued; frame: where an
//                                       immediate message sent now would apply
//                                       (the next quantum's); renderedFrames:
//                                       how many frames FluidSynth has rendered;
//                                       skippedFrames: as in 'applied'
// processor to page:
//   { type: 'ready', frame, version }   the synthesizer plays from `frame` on
//   { type: 'error', message }          it never will
//   { type: 'dropped', ids }            the ids 'drop-notes' forgot
//   { type: 'applied', records }        [[id, frame, dateMs, skipped], ...] for
//                                       the messages applied in one render
//                                       quantum: the context frame at which
//                                       FluidSynth sounds each (its next
//                                       64-frame block), Date.now() when it was
//                                       applied, and how many frames the context
//                                       had passed by without calling the
//                                       processor until then (see below)
//   { type: 'resting', received }       (a node that rests) it has stopped
//                                       rendering and holds nothing for later;
//                                       received: how many 'midi' and 'silence'
//                                       messages it has had, so that the page
//                                       knows whether it has had all it sent;
//                                       sent once a rest, when it begins (or
//                                       once what it held has gone)
// Messages for as soon as possible are applied at the start of the next
// render quantum, in arrival order. Scheduled messages are applied at their
// frame, in frame order (arrival order among equal frames); one whose frame
// has passed counts as for as soon as possible; one stamped after another is
// scheduled so once that one has been applied, whenever that is. Messages
// that arrive before the synthesizer is ready wait.
//
// A browser whose audio thread falls behind (Chromium's, when the thread is
// held up for a while) can move the context's frames on by whole quanta
// without calling the processor for them: nothing was rendered there, and
// what sounded before such a gap goes on after it. Everything scheduled, and
// every frame a later 'after' is reckoned from, moves on by the gap too, so
// that the distances the page asked for hold in what is heard: a note begun
// before the gap still sounds its full length.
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

import { FluidEngine, kFluidBlockFrames, waitForModule } from './fluid-engine.js';

const kImmediately = -1;
const kRestLevel = 1e-5; // -100 dBFS
const kRestQuanta = 32; // about 85 ms at 48 kHz
const kRememberedFrames = 1000; // applied messages whose frames a later 'after' may name

class SynthProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.rests_ = options?.processorOptions?.rests === true;
    this.engine_ = null;
    this.immediate_ = []; // { id, bytes } or { silence: true }, in arrival order
    this.scheduled_ = []; // { id, bytes, frame }, by frame then arrival
    this.waiting_ = []; // { id, bytes, after, delay }: their message not yet applied
    this.soundedAt_ = new Map(); // id -> frame it sounded at, the last kRememberedFrames
    this.failed_ = false;
    this.quietQuanta_ = 0; // rendered quanta in a row with no voice and no sound above kRestLevel
    this.renderedFrames_ = 0;
    this.nextFrame_ = null; // the frame the next quantum starts at, unless the context skips some
    this.skippedFrames_ = 0; // skipped so far
    this.received_ = 0; // 'midi' and 'silence' messages had
    this.toldResting_ = false; // 'resting' sent since the last rendered quantum
    this.port.onmessage = (event) => this.receive_(event.data);
  }

  receive_(message) {
    switch (message.type) {
      case 'soundfont':
        this.load_(message.bytes);
        break;
      case 'midi':
        ++this.received_;
        if (message.after !== undefined) {
          this.follow_({ id: message.id, bytes: message.bytes, after: message.after, delay: message.delay });
        } else if (message.frame === kImmediately) {
          this.immediate_.push({ id: message.id, bytes: message.bytes });
        } else {
          const moved = message.skipped === undefined ? 0 : this.skippedFrames_ - message.skipped;
          this.schedule_({ id: message.id, bytes: message.bytes, frame: message.frame + moved });
        }
        break;
      case 'silence':
        ++this.received_;
        this.immediate_.push({ silence: true });
        break;
      case 'drop-notes':
        this.dropNotes_();
        break;
      case 'sync':
        this.port.postMessage({
          type: 'synced', token: message.token, frame: currentFrame, renderedFrames: this.renderedFrames_,
          skippedFrames: this.skippedFrames_,
        });
        break;
      default:
        break;
    }
  }

  schedule_(message) {
    let i = this.scheduled_.length;
    while (i > 0 && this.scheduled_[i - 1].frame > message.frame) --i;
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
    this.schedule_({ id: message.id, bytes: message.bytes, frame: base + Math.round(message.delay * sampleRate) });
  }

  dropNotes_() {
    const sounds = (bytes) => (bytes[0] & 0xf0) === 0x90 && bytes[2] > 0;
    const ids = [...this.scheduled_, ...this.waiting_].filter((m) => sounds(m.bytes)).map((m) => m.id);
    this.scheduled_ = this.scheduled_.filter((m) => !sounds(m.bytes));
    this.waiting_ = this.waiting_.filter((m) => !sounds(m.bytes));
    this.port.postMessage({ type: 'dropped', ids });
  }

  apply_(message, frame, records) {
    if (message.silence) {
      this.engine_.allNotesOff();
      return;
    }
    const sounded = SynthProcessor.effectFrame_(frame);
    if (this.engine_.apply(message.bytes)) records.push([message.id, sounded, Date.now(), this.skippedFrames_]);
    this.soundedAt_.set(message.id, sounded);
    if (this.soundedAt_.size > kRememberedFrames) this.soundedAt_.delete(this.soundedAt_.keys().next().value);
    if (this.waiting_.some((m) => m.after === message.id)) {
      const released = this.waiting_.filter((m) => m.after === message.id);
      this.waiting_ = this.waiting_.filter((m) => m.after !== message.id);
      for (const m of released) this.follow_(m);
    }
  }

  async load_(bytes) {
    try {
      const module = await waitForModule(AudioWorkletGlobalScope.wasmModule);
      const engine = new FluidEngine(module, sampleRate);
      engine.loadSoundfont(bytes);
      this.engine_ = engine;
      this.port.postMessage({ type: 'ready', frame: currentFrame, version: engine.version() });
    } catch (error) {
      this.failed_ = true;
      this.port.postMessage({ type: 'error', message: String(error?.message ?? error) });
    }
  }

  // The context frame at which FluidSynth sounds a message applied at
  // context frame `at`: rendering began on a quantum boundary, so the
  // synthesizer's blocks lie on multiples of kFluidBlockFrames.
  static effectFrame_(at) {
    return Math.ceil(at / kFluidBlockFrames) * kFluidBlockFrames;
  }

  // Moves everything reckoned in context frames on by frames the context
  // passed without rendering them.
  skip_(frames) {
    this.skippedFrames_ += frames;
    for (const message of this.scheduled_) message.frame += frames;
    for (const [id, frame] of this.soundedAt_) this.soundedAt_.set(id, frame + frames);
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
    if (this.nextFrame_ !== null && start > this.nextFrame_) this.skip_(start - this.nextFrame_);
    this.nextFrame_ = end;
    if (!this.engine_) return !this.failed_;
    const due = this.immediate_.length > 0 || (this.scheduled_.length > 0 && this.scheduled_[0].frame < end);
    if (!due && this.rests_ && this.quietQuanta_ >= kRestQuanta) {
      left.fill(0);
      right.fill(0);
      if (!this.toldResting_ && this.scheduled_.length === 0 && this.waiting_.length === 0) {
        this.toldResting_ = true;
        this.port.postMessage({ type: 'resting', received: this.received_ });
      }
      return true;
    }
    this.toldResting_ = false;
    const records = [];
    for (const message of this.immediate_) this.apply_(message, start, records);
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
    if (due) this.quietQuanta_ = 0;
    this.noteQuiet_(left, right);
    if (records.length > 0) this.port.postMessage({ type: 'applied', records });
    return true;
  }
}

registerProcessor('onkai-synth', SynthProcessor);
