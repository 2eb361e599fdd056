// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The page's sound: FluidSynth (js-synthesizer's WebAssembly build) in an
// AudioWorklet, playing short MIDI messages live, and the same synthesizer
// rendering a timed sequence offline for a WAV file.
//
// Files, all relative to baseUrl (by default the folder this module is in):
//   synth-processor.js, fluid-engine.js   the worklet processor
//   libfluidsynth-2.4.6.js                FluidSynth (LGPL-2.1, ../licenses/)
// and the soundfont at soundfontUrl (by default ../onkai.sf2 from baseUrl).
//
// Everything here runs on the page's main thread.

const kFluidSynthFile = 'libfluidsynth-2.4.6.js';
const kProcessorFile = 'synth-processor.js';
const kProcessorName = 'onkai-synth';
const kSampleRate = 48000; // Hz: renderOffline()'s, as the desktop edition plays
const kImmediately = -1; // the processor's frame for "as soon as possible"
const kSilentLevel = 1e-4; // -80 dBFS: a render's tail ends below this
const kMaxTailMs = 5000;
const kKeptTimings = 1000; // timings() keeps the records of this many last sends
const kClockPings = 20; // round trips per reading of the audio clock; the fastest counts
const kClockEveryMs = 2000; // how often the reading is renewed while the context runs
// How long the synthesizer rests, holding nothing, before the context is
// suspended: quick presses keep it running, and until then the resting
// worklet costs little.
const kSuspendAfterMs = 1000;

// Loads the processor into context's worklet and makes its node, connected
// to the destination, with the soundfont bytes sent to it. The node's port
// is started; the caller listens on it. A node that rests stops rendering
// while nothing sounds (live sound; an offline render renders every frame).
async function makeSynthNode(context, baseUrl, soundfontBytes, { rests = false } = {}) {
  await context.audioWorklet.addModule(new URL(kFluidSynthFile, baseUrl).href);
  await context.audioWorklet.addModule(new URL(kProcessorFile, baseUrl).href);
  const node = new AudioWorkletNode(context, kProcessorName, {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    processorOptions: { rests },
  });
  node.connect(context.destination);
  const bytes = (await soundfontBytes).slice(0);
  node.port.postMessage({ type: 'soundfont', bytes }, [bytes]);
  return node;
}

// Resolves with the processor's 'ready' message, rejects on its 'error'.
function whenReady(port) {
  return new Promise((resolve, reject) => {
    port.addEventListener('message', function listen(event) {
      if (event.data.type === 'ready') resolve(event.data);
      else if (event.data.type === 'error') reject(new Error(event.data.message));
      else return;
      port.removeEventListener('message', listen);
    });
    port.start();
  });
}

// The live context, at sampleRate, or at the output's own rate when that
// is null.
function makeContext(sampleRate) {
  if (sampleRate === null) return new AudioContext({ latencyHint: 'interactive' });
  try {
    return new AudioContext({ sampleRate, latencyHint: 'interactive' });
  } catch {
    // A browser that will not resample to sampleRate plays at its own rate.
    return new AudioContext({ latencyHint: 'interactive' });
  }
}

// The page's sound. Make one with createSound().
class Sound {
  constructor(baseUrl, soundfontUrl, sampleRate, renderTimes) {
    this.baseUrl_ = baseUrl;
    // Whether timings() estimate each message's render time (synthMs): only
    // for a measurement. It reads the context's output timestamp and latency
    // for every note the synthesizer reports, and in Firefox (with
    // PulseAudio) those readings can stop the page's thread for half a
    // minute.
    this.renderTimes_ = renderTimes;
    this.sampleRate_ = sampleRate;
    this.context_ = null;
    this.unlocked_ = false; // the silent buffer played by the first start()
    this.node_ = null;
    this.queued_ = []; // messages sent before the node exists
    this.nextId_ = 0;
    this.timings_ = new Map(); // id -> timing record
    this.clock_ = null; // { frame, ms, skipped }: the audio thread's next frame at page time ms
    this.skipped_ = 0; // the frames the processor last said the context skipped (timings()' skipped)
    this.pings_ = new Map(); // token -> resolve('synced' message) of a round trip
    this.nextPing_ = 0;
    this.clockTimer_ = null;
    this.sent_ = 0; // 'midi' and 'silence' messages posted to the processor
    this.synthResting_ = false; // the processor rests, and has had every one of them
    this.busy_ = false; // setBusy()'s
    this.suspended_ = false; // this sound suspended the context, and nothing has resumed it since
    this.suspendTimer_ = null;
    this.soundfont_ = fetch(soundfontUrl).then((response) => {
      if (!response.ok) throw new Error(`the soundfont did not load: ${response.status} ${soundfontUrl}`);
      return response.arrayBuffer();
    });
    // Keeps an unstarted sound's failed fetch from being reported unhandled;
    // ready and renderOffline still reject with it.
    this.soundfont_.catch(() => {});
    this.ready = new Promise((resolve, reject) => {
      this.resolveReady_ = resolve;
      this.rejectReady_ = reject;
    });
    this.ready.catch(() => {});
  }

  // The AudioContext, once prepare() or start() has made it; null before.
  get context() {
    return this.context_;
  }

  // The synthesizer's AudioWorkletNode (stereo, connected to the context's
  // destination) once ready; null before. Connect it elsewhere too to tap
  // the sound.
  get node() {
    return this.node_;
  }

  // Makes the AudioContext, asks it to run and loads the synthesizer into
  // it: call it early (when the page is shown), so that the worklet and the
  // soundfont are ready before the first press. A browser that lets the page
  // play without a gesture starts its audio output now, which the first
  // time in a browser's life can keep the audio clock still for a second or
  // more; one that wants a gesture leaves the context suspended until
  // start(). Later calls do nothing. Returns ready.
  prepare() {
    if (this.context_) return this.ready;
    const context = makeContext(this.sampleRate_);
    this.context_ = context;
    // Refused or left pending without a gesture; start() asks again.
    context.resume().catch(() => {});
    makeSynthNode(context, this.baseUrl_, this.soundfont_, { rests: true })
      .then((node) => {
        this.node_ = node;
        node.port.addEventListener('message', (event) => this.receive_(event.data));
        const ready = whenReady(node.port);
        for (const message of this.queued_) node.port.postMessage(message);
        this.queued_ = [];
        return ready;
      })
      .then(() => this.readClock_())
      .then(this.resolveReady_, this.rejectReady_);
    this.ready.then(() => {
      if (!this.suspended_) this.renewClock_();
    }, () => {});
    return this.ready;
  }

  // Renews the clock reading every kClockEveryMs while the context runs;
  // stopped while this sound has it suspended.
  renewClock_() {
    clearInterval(this.clockTimer_);
    this.clockTimer_ = setInterval(() => {
      if (this.context_.state === 'running') this.readClock_();
    }, kClockEveryMs);
  }

  // Resumes the AudioContext (made now if prepare() has not made it), and
  // loads the synthesizer if that has not begun. Call it from every
  // pointerdown, touchend and keydown handler: the first that the browser
  // counts as a gesture lets it start sound; the context is resumed, and on
  // the first call a silent buffer played, synchronously inside the call,
  // which is what lets iPad and other browsers start sound on that touch.
  // Later calls resume the context again (after the system suspended it,
  // or this sound did at rest). Returns ready.
  start() {
    this.prepare();
    const context = this.context_;
    if (this.suspended_) this.wake_();
    else if (context.state === 'suspended') context.resume().catch(() => {});
    if (!this.unlocked_) {
      this.unlocked_ = true;
      const unlock = context.createBufferSource();
      unlock.buffer = context.createBuffer(1, 1, context.sampleRate);
      unlock.connect(context.destination);
      unlock.start();
    }
    return this.ready;
  }

  // The context frame at which a message sent now with { at: frame /
  // sampleRate } would sound, were it sent at page time `ms`
  // (performance.now() milliseconds): the same frame an immediate message
  // sent at `ms` would take. Null until ready. Messages stamped so keep
  // their distances to each other and to immediate ones within a 64-frame
  // block.
  frameAt(ms) {
    if (!this.clock_) return null;
    return this.clock_.frame + Math.round(((ms - this.clock_.ms) * this.context_.sampleRate) / 1000);
  }

  // send()'s options for a message to sound at page time `ms`, as frameAt()
  // reckons it: null until ready.
  stampAt(ms) {
    const frame = this.frameAt(ms);
    return frame === null ? null : { at: frame / this.context_.sampleRate, skipped: this.clock_.skipped };
  }

  // Where message `id` (send()'s) sounded, once the synthesizer has reported
  // it: { frame, skipped } as in timings(); null before, or once its record
  // is gone. send()'s options { at: (frame + n) / sampleRate, skipped } put
  // a message n frames after it in what is heard.
  appliedAt(id) {
    const timing = this.timings_.get(id);
    return timing && timing.frame !== null ? { frame: timing.frame, skipped: timing.skipped } : null;
  }

  // The frame at which message `id` (send()'s) sounded, once the
  // synthesizer has reported it; null before, or once its record is gone.
  appliedFrame(id) {
    return this.timings_.get(id)?.frame ?? null;
  }

  // Reads the audio thread's clock against the page's by round trips to the
  // processor (it answers with its next quantum's frame); the fastest trip's
  // midpoint is taken. A reading that a suspension overtook is not kept.
  async readClock_() {
    let best = null;
    for (let i = 0; i < kClockPings; ++i) {
      const token = this.nextPing_++;
      const sentMs = performance.now();
      const { frame, skippedFrames } = await this.sync_(token);
      const tripMs = performance.now() - sentMs;
      if (!best || tripMs < best.tripMs) best = { tripMs, frame, skipped: skippedFrames, ms: sentMs + tripMs / 2 };
    }
    if (!this.suspended_ && this.context_.state === 'running') {
      this.clock_ = { frame: best.frame, ms: best.ms, skipped: best.skipped };
    }
  }

  // While busy (a lesson that waits to send more, as a phrase between its
  // notes does), the context is not suspended at rest; once not busy, it is
  // suspended after kSuspendAfterMs of the synthesizer's rest.
  setBusy(busy) {
    this.busy_ = busy;
    if (busy) clearTimeout(this.suspendTimer_);
    else this.restSoon_();
  }

  // Suspends the context kSuspendAfterMs from now, if by then the
  // synthesizer still rests with everything sent and nothing keeps the
  // sound busy. The audio clock stands still while suspended: the clock
  // reading is dropped (frameAt() gives null) until the context is resumed.
  restSoon_() {
    clearTimeout(this.suspendTimer_);
    if (!this.synthResting_ || this.busy_ || this.suspended_) return;
    this.suspendTimer_ = setTimeout(() => {
      const context = this.context_;
      if (!this.synthResting_ || this.busy_ || this.suspended_ || context.state !== 'running') return;
      this.suspended_ = true;
      this.clock_ = null;
      clearInterval(this.clockTimer_);
      this.clockTimer_ = null;
      context.suspend().catch(() => {});
    }, kSuspendAfterMs);
  }

  // Resumes the context this sound suspended, and reads the clock again
  // once it runs; until then the clock is taken to go on from the frame
  // where it stopped from now on (early by the time the resumption takes,
  // a few ms). What is sent meanwhile is applied once it runs, from the
  // next render quantum on; a press's later messages, stamped from its
  // note-on's frame, keep their distances.
  wake_() {
    this.suspended_ = false;
    clearTimeout(this.suspendTimer_);
    this.clock_ = {
      frame: Math.round(this.context_.currentTime * this.context_.sampleRate), ms: performance.now(), skipped: this.skipped_,
    };
    this.context_.resume().then(() => {
      if (this.suspended_ || !this.node_) return undefined;
      this.renewClock_();
      return this.readClock_();
    }).catch(() => {});
  }

  // One round trip to the processor: resolves with its 'synced' answer.
  sync_(token = this.nextPing_++) {
    return new Promise((resolve) => {
      this.pings_.set(token, resolve);
      this.node_.port.postMessage({ type: 'sync', token });
    });
  }

  // How many frames the synthesizer has rendered so far, once ready: the
  // count stands still while the sound rests (nothing sounding).
  async renderedFrames() {
    await this.ready;
    return (await this.sync_()).renderedFrames;
  }

  // Sends one short MIDI message: [status, data] or [status, data, data]
  // (e.g. [0x90, 60, 127] note on, [0x90, 60, 0] note off, [0xC0, 107]
  // program change). With at (seconds on context.currentTime's clock) the
  // synthesizer applies it at that frame, moved on by the frames the context
  // has skipped since it had skipped `skipped` (as timings() count them; by
  // default none are counted): a frame reckoned from an earlier message's or
  // the clock's keeps its distance to them in what is heard. Without at (or
  // before the context is made), as soon as it can. With after: { id, seconds } it applies it that long
  // after the frame at which message id (an earlier send()'s) sounds, however
  // late that one comes: distances so stamped hold while the context is
  // suspended, not yet made or the synthesizer is still loading.
  // Messages sent before prepare() or start() or before ready are kept, in order, and
  // applied once the synthesizer is ready. Returns the message's id for
  // timings().
  send(bytes, { at, after, skipped } = {}) {
    const id = this.nextId_++;
    const sentMs = performance.now();
    this.timings_.set(id, {
      id, bytes: Array.from(bytes), sentMs, at: at ?? null, after: after ? { ...after } : null, frame: null,
      skipped: null, synthMs: null, workletMs: null, reportedMs: null, dropped: false,
    });
    if (this.timings_.size > kKeptTimings) this.timings_.delete(this.timings_.keys().next().value);
    if (after) {
      this.post_({ type: 'midi', id, bytes: Array.from(bytes), after: after.id, delay: after.seconds });
    } else {
      const frame = at === undefined || !this.context_ ? kImmediately : Math.round(at * this.context_.sampleRate);
      const message = { type: 'midi', id, bytes: Array.from(bytes), frame };
      if (frame !== kImmediately && skipped !== undefined) message.skipped = skipped;
      this.post_(message);
    }
    return id;
  }

  // Releases every sounding note as soon as possible (their release tails
  // and the reverb still sound).
  silence() {
    this.post_({ type: 'silence' });
  }

  // Forgets every note-on sent with an `at` or an `after` that the
  // synthesizer has not yet applied; the other messages sent so keep their
  // times, so a note that has begun still ends when it was to. Their timings
  // get dropped: true.
  dropScheduledNotes() {
    this.post_({ type: 'drop-notes' });
  }

  // Silences, then closes the context; the sound cannot start again.
  async close() {
    this.silence();
    clearInterval(this.clockTimer_);
    clearTimeout(this.suspendTimer_);
    this.busy_ = true;
    this.queued_ = [];
    if (this.context_ && this.context_.state !== 'closed') await this.context_.close();
  }

  // For each message sent (in the order sent; the last 1000), when it was
  // sent and when it reached the synthesizer, in performance.now() ms:
  //   { id, bytes, at, after, sentMs, frame, skipped, synthMs, workletMs, reportedMs, dropped }
  // at, after: send()'s options, null when not given.
  // frame: the context frame at which FluidSynth sounds it; null until the
  //   processor reports it (an unknown message never is).
  // skipped: how many frames the context had moved on by until then without
  //   the synthesizer rendering them (a stalled audio thread); what is heard
  //   between two messages is the distance of their frames less that of
  //   their skipped. Null until frame is known.
  // synthMs: only where the sound was made with renderTimes (null
  //   otherwise): when the audio thread rendered that frame, estimated from the
  //   context's output timestamp: the frame's time on the output device
  //   (getOutputTimestamp()'s pair, moved on by the frames between), less
  //   the context's outputLatency, the time from rendering to output.
  //   (Chromium's baseLatency is not to be taken off as well: with it the
  //   estimate falls before the send; without, it agrees with workletMs.)
  // workletMs: the audio thread's own clock (Date.now(), whole
  //   milliseconds) when it applied the message, on the page's clock.
  // reportedMs: when the page heard back of it; the message reached the
  //   synthesizer before this.
  // dropped: true once dropScheduledNotes() took it back unplayed.
  timings() {
    return [...this.timings_.values()].map((t) => ({ ...t }));
  }

  clearTimings() {
    this.timings_.clear();
  }

  // Renders events ([{ ms, bytes }], sorted by ms) through a fresh
  // synthesizer of the same kind with the same soundfont, in an
  // OfflineAudioContext at sampleRate (Hz), each applied at its frame
  // (FluidSynth sounds it at its next 64-frame block). The render runs on
  // past the last event until the sound falls below -80 dBFS, for at most
  // tailMs. Needs no start(). Resolves with { left, right, sampleRate }
  // (two Float32Arrays of equal length).
  async renderOffline(events, { sampleRate = kSampleRate, tailMs = kMaxTailMs } = {}) {
    const toFrame = (ms) => Math.round((ms * sampleRate) / 1000);
    const lastFrame = events.length > 0 ? toFrame(events[events.length - 1].ms) : 0;
    const length = lastFrame + toFrame(Math.min(tailMs, kMaxTailMs)) + 1;
    const context = new OfflineAudioContext({ numberOfChannels: 2, length, sampleRate });
    const node = await makeSynthNode(context, this.baseUrl_, this.soundfont_);
    await whenReady(node.port);
    events.forEach((event, id) => {
      node.port.postMessage({ type: 'midi', id, bytes: Array.from(event.bytes), frame: toFrame(event.ms) });
    });
    // Rendering runs ahead of port messages: every event must be queued in
    // the processor before the first frame is rendered.
    await new Promise((resolve) => {
      node.port.addEventListener('message', function listen(event) {
        if (event.data.type !== 'synced') return;
        node.port.removeEventListener('message', listen);
        resolve();
      });
      node.port.postMessage({ type: 'sync', token: 0 });
    });
    const buffer = await context.startRendering();
    const left = buffer.getChannelData(0);
    const right = buffer.getChannelData(1);
    let end = length;
    while (end > lastFrame && Math.abs(left[end - 1]) < kSilentLevel && Math.abs(right[end - 1]) < kSilentLevel) {
      --end;
    }
    return { left: left.slice(0, end), right: right.slice(0, end), sampleRate };
  }

  post_(message) {
    if (message.type === 'midi' || message.type === 'silence') {
      ++this.sent_;
      this.synthResting_ = false;
      clearTimeout(this.suspendTimer_);
      if (this.suspended_) this.wake_();
    }
    if (this.node_) this.node_.port.postMessage(message);
    else this.queued_.push(message);
  }

  receive_(message) {
    if (message.type === 'synced') this.skipped_ = Math.max(this.skipped_, message.skippedFrames);
    if (message.type === 'synced' && this.pings_.has(message.token)) {
      this.pings_.get(message.token)(message);
      this.pings_.delete(message.token);
      return;
    }
    if (message.type === 'resting') {
      this.synthResting_ = message.received === this.sent_;
      this.restSoon_();
      return;
    }
    if (message.type === 'dropped') {
      for (const id of message.ids) {
        const timing = this.timings_.get(id);
        if (timing) timing.dropped = true;
      }
      return;
    }
    if (message.type !== 'applied') return;
    const reportedMs = performance.now();
    const stamp = this.renderTimes_ ? this.context_.getOutputTimestamp() : null;
    const rate = this.context_.sampleRate;
    const latencyMs = this.renderTimes_ ? (this.context_.outputLatency || 0) * 1000 : 0;
    for (const [id, frame, dateMs, skipped] of message.records) {
      const timing = this.timings_.get(id);
      if (!timing) continue;
      timing.frame = frame;
      timing.skipped = skipped;
      this.skipped_ = Math.max(this.skipped_, skipped);
      timing.reportedMs = reportedMs;
      timing.workletMs = dateMs - performance.timeOrigin;
      if (stamp) timing.synthMs = stamp.performanceTime + (frame / rate - stamp.contextTime) * 1000 - latencyMs;
    }
  }
}

// Makes the page's sound; nothing plays until start(). The soundfont starts
// loading at once.
//   baseUrl: URL (string or URL; relative to the document) of the folder
//     holding the worklet files; by default this module's own folder.
//   soundfontUrl: URL of the .sf2; by default onkai.sf2 in baseUrl's parent.
//   sampleRate: the live context's rate in Hz, or null (the default) for
//     the output's own. A context at another rate than its output's is
//     resampled, and a browser may then take far longer to start its
//     output: on a PulseAudio null sink at 44100 Hz, Firefox ESR keeps a
//     48000 Hz context suspended for about 2 s, against a few hundred ms at
//     its own rate, and WebKitGTK's clock stands still for a second after
//     its first quantum. The synthesizer renders at the context's rate.
//   renderTimes: whether timings() give synthMs (null otherwise), for a
//     benchmark or a test; by default as the page's global onkaiRenderTimes
//     says, which a driver sets before the page's scripts run.
export function createSound({ baseUrl, soundfontUrl, sampleRate = null,
                              renderTimes = globalThis.onkaiRenderTimes === true } = {}) {
  const base = baseUrl === undefined ? new URL('.', import.meta.url) : new URL(baseUrl, document.baseURI);
  if (!base.pathname.endsWith('/')) base.pathname += '/';
  const font = new URL(soundfontUrl ?? '../onkai.sf2', base);
  return new Sound(base, font, sampleRate, renderTimes);
}
