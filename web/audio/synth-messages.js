// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The messages between the page's sound (sound.js) and its AudioWorklet
// processor (synth-processor.js) over the node's MessagePort: their types,
// one function to make each, and what the two sides share. Both import this
// module, so that neither writes a message by hand.
//
// The node is made as kProcessorName with processorOptions { rests } (see
// "Rest" below); then, page to processor:
//   { type: 'soundfont', bytes }        soundfontMessage(bytes): the .sf2's
//                                       ArrayBuffer; first, once
//   { type: 'midi', id, bytes, frame[, skipped] }
//                                       midiMessage(id, bytes, { frame, skipped }):
//                                       apply the short MIDI message bytes
//                                       (an array of 2 or 3 numbers) at
//                                       context frame `frame` (kImmediately:
//                                       as soon as possible). With skipped,
//                                       `frame` is one reckoned when the
//                                       processor had counted that many
//                                       skipped frames ('applied', 'synced'),
//                                       and it is moved on by those counted
//                                       since (see "Gaps" below); without it,
//                                       `frame` is the context's own. An
//                                       immediate message has no skipped.
//   { type: 'midi', id, bytes, after, delay }
//                                       midiAfterMessage(id, bytes, after, delay):
//                                       apply bytes `delay` seconds after the
//                                       frame at which message `after` (an
//                                       earlier 'midi' id) sounds; it waits
//                                       until that one is applied. Only the
//                                       last kRememberedFrames applied are
//                                       known: one stamped after an older
//                                       message, or after one that never
//                                       comes, waits for ever
//   { type: 'silence' }                 silenceMessage(): all notes off, as
//                                       soon as possible
//   { type: 'drop-notes' }              dropNotesMessage(): forget at once
//                                       every scheduled or waiting note-on
//                                       (0x9n with velocity above 0); the
//                                       other ones keep their frames, so no
//                                       key is left on. Immediate messages
//                                       are not dropped. Answered with 'dropped'
//   { type: 'sync', token }             syncMessage(token): answered with
//                                       'synced' as soon as it arrives, when
//                                       every message sent before it is queued
// processor to page:
//   { type: 'ready', frame, version }   readyMessage(frame, version): the
//                                       synthesizer (FluidSynth `version`)
//                                       has the soundfont and plays from
//                                       context frame `frame` on
//   { type: 'error', message }          errorMessage(message): the soundfont
//                                       or FluidSynth did not load; it never
//                                       will play
//   { type: 'dropped', ids }            droppedMessage(ids): the ids of the
//                                       'midi' messages that 'drop-notes'
//                                       forgot
//   { type: 'synced', token, frame, renderedFrames, skippedFrames }
//                                       syncedMessage(token, { frame,
//                                       renderedFrames, skippedFrames }):
//                                       token: the 'sync' message's; frame:
//                                       where an immediate message sent now
//                                       would apply (the next quantum's);
//                                       renderedFrames: how many frames
//                                       FluidSynth has rendered; skippedFrames:
//                                       how many frames the context has
//                                       passed by without calling the
//                                       processor so far (see "Gaps")
//   { type: 'applied', records }        appliedMessage(records): one record
//                                       for each 'midi' message applied in
//                                       one render quantum (but those
//                                       FluidSynth does not play: system
//                                       messages, a wrong length), in the
//                                       order applied: appliedRecord(id,
//                                       frame, dateMs, skipped), which is
//                                       [id, frame, dateMs, skipped]: the
//                                       context frame at which FluidSynth
//                                       sounds it (its next kFluidBlockFrames
//                                       block), Date.now() on the audio thread
//                                       when it was applied, and the frames
//                                       skipped until then (as skippedFrames)
//   { type: 'resting', received }       restingMessage(received): (a node
//                                       that rests) it has stopped rendering
//                                       and holds nothing for later;
//                                       received: how many 'midi' and
//                                       'silence' messages it has had, so
//                                       that the page knows whether it has
//                                       had all it sent. Sent once a rest,
//                                       when it begins (or once what it held
//                                       has gone)
//
// Order: messages for as soon as possible ('midi' at kImmediately,
// 'silence') are applied at the start of the next render quantum, in arrival
// order. Scheduled messages are applied at their frame, in frame order
// (arrival order among equal frames); one whose frame has passed counts as
// for as soon as possible; one stamped after another is scheduled so once
// that one has been applied, whenever that is. Messages that arrive before
// the synthesizer is ready wait.
//
// Gaps: a browser whose audio thread falls behind (Chromium's, when the
// thread is held up for a while) can move the context's frames on by whole
// quanta without calling the processor for them: nothing was rendered
// there, and what sounded before such a gap goes on after it. The processor
// counts those frames (skipped, skippedFrames), and moves everything
// scheduled, and every frame a later 'after' is reckoned from, on by the gap
// too, so that the distances the page asked for hold in what is heard: a
// note begun before the gap still sounds its full length. What is heard
// between two applied messages is the distance of their frames less that of
// their skipped counts. A frame the page reckons from an applied message's
// frame or from a 'synced' one goes with that message's count as skipped,
// and so keeps its distance even when the gap comes after the page
// reckoned it.
//
// Rest: a processor made with processorOptions { rests: true } (live sound;
// an offline render plays every frame) costs next to nothing while nothing
// sounds: once no voice sounds and the reverb's and chorus's tails have
// faded, it stops calling FluidSynth and outputs silence until the next
// message is due, and tells the page so with 'resting' (the page may then
// suspend the context: a resting worklet still costs the audio thread a
// call every quantum).

// The processor's name, as registered in the worklet.
export const kProcessorName = 'onkai-synth';

// A 'midi' message's frame for "as soon as possible".
export const kImmediately = -1;

// How many applied messages the processor remembers the frames of, for a
// later 'midi' that names one as its `after`.
export const kRememberedFrames = 1000;

// The message types, page to processor.
export const kSoundfont = 'soundfont';
export const kMidi = 'midi';
export const kSilence = 'silence';
export const kDropNotes = 'drop-notes';
export const kSync = 'sync';
// The message types, processor to page.
export const kReady = 'ready';
export const kError = 'error';
export const kDropped = 'dropped';
export const kSynced = 'synced';
export const kApplied = 'applied';
export const kResting = 'resting';

export function soundfontMessage(bytes) { return {type: kSoundfont, bytes}; }

// A frame of kImmediately takes no skipped count; skipped undefined is none.
export function midiMessage(id, bytes, {frame = kImmediately, skipped} = {}) {
    const message = {type: kMidi, id, bytes: Array.from(bytes), frame};
    if (frame !== kImmediately && skipped !== undefined)
        message.skipped = skipped;
    return message;
}

// after: the id of an earlier 'midi' message; delay: seconds.
export function midiAfterMessage(id, bytes, after, delay) {
    return {type: kMidi, id, bytes: Array.from(bytes), after, delay};
}

export function silenceMessage() { return {type: kSilence}; }

export function dropNotesMessage() { return {type: kDropNotes}; }

export function syncMessage(token) { return {type: kSync, token}; }

export function readyMessage(frame, version) { return {type: kReady, frame, version}; }

export function errorMessage(message) { return {type: kError, message}; }

export function droppedMessage(ids) { return {type: kDropped, ids}; }

export function syncedMessage(token, {frame, renderedFrames, skippedFrames}) {
    return {type: kSynced, token, frame, renderedFrames, skippedFrames};
}

export function appliedMessage(records) { return {type: kApplied, records}; }

export function appliedRecord(id, frame, dateMs, skipped) { return [id, frame, dateMs, skipped]; }

export function restingMessage(received) { return {type: kResting, received}; }
