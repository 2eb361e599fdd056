// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// AudioWorklet stand-in for the synthesizer: it makes no sound, it records the
// audio frame at which each note message arrives. Messages are handled between
// render quanta (128 frames), so an arrival frame is the first frame of the
// quantum rendered after the message; the browser renders several quanta in a
// burst, so arrivals bunch up. The worklet has no performance.now(): an
// arrival's wall-clock time is taken from Date.now() (whole ms) as `arrDate`.
//
// A message may carry `at`, the page-clock time (ms) it should take effect at;
// with the page's clock offset ({op:'clock', procOffset}: page ms at frame 0)
// that is a frame, and the note takes effect there, or at arrival when it
// comes too late, which `late` tells.
//
// Messages: {op:'note', ...fields} from any port (the node's own, or a port
// handed over with {op:'port'}); {op:'ping', id} answers {op:'pong', id, frame,
// date}; {op:'dump'} answers {op:'log', notes, gaps}, gaps being the Date.now()
// differences between successive process() calls (ms), to show the bursts.

class Recorder extends AudioWorkletProcessor {
    constructor() {
        super();
        this.notes = [];
        this.pending = [];
        this.lastCall = 0;
        this.gaps = [];
        this.procOffset = 0;
        this.port.onmessage = (e) => this.receive(e.data, this.port);
    }

    receive(m, from) {
        if (m.op === 'port') {
            m.port.onmessage = (e) => this.receive(e.data, m.port);
        } else if (m.op === 'ping') {
            from.postMessage({op: 'pong', id: m.id, frame: currentFrame, date: Date.now()});
        } else if (m.op === 'clock') {
            this.procOffset = m.procOffset;
        } else if (m.op === 'dump') {
            this.port.postMessage({op: 'log', notes: this.notes, gaps: this.gaps});
            this.notes = [];
            this.gaps = [];
        } else if (m.op === 'note') {
            m.arrFrame = currentFrame;
            m.arrDate = Date.now();
            if (m.at === undefined) {
                m.effFrame = currentFrame;
                this.notes.push(m);
                return;
            }
            // Stamps arrive in the order the core sent them, which is the order
            // they take effect in, so a late one waits behind those still pending.
            m.atFrame = Math.round(((m.at - this.procOffset) / 1000) * sampleRate);
            m.late = m.atFrame < currentFrame;
            const last = this.pending.length ? this.pending[this.pending.length - 1].target : 0;
            m.target = Math.max(m.atFrame, currentFrame, last);
            this.pending.push(m);
        }
    }

    process() {
        const now = Date.now();
        if (this.lastCall && this.gaps.length < 20000)
            this.gaps.push(now - this.lastCall);
        this.lastCall = now;
        const end = currentFrame + 128;
        while (this.pending.length && this.pending[0].target < end) {
            const m = this.pending.shift();
            m.effFrame = m.target;
            this.notes.push(m);
        }
        return true;
    }
}

registerProcessor('recorder', Recorder);
