// Small Standard MIDI Files built in code for the page's tests.
export function vlq(n) {
  const bytes = [n & 0x7f];
  while ((n >>= 7) > 0) bytes.unshift((n & 0x7f) | 0x80);
  return bytes;
}

const be = (n, size) => Array.from({ length: size }, (_, i) => (n >> (8 * (size - 1 - i))) & 0xff);

export function track(events) {
  const body = [...events.flat(), 0x00, 0xff, 0x2f, 0x00];
  return [0x4d, 0x54, 0x72, 0x6b, ...be(body.length, 4), ...body];
}

export function smf(format, division, tracks) {
  return Uint8Array.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, ...be(format, 2),
    ...be(tracks.length, 2), ...be(division, 2), ...tracks.flat()]);
}

export const name = (text) => [0x00, 0xff, 0x03, text.length, ...Buffer.from(text, 'latin1')];
export const program = (delta, channel, number) => [...vlq(delta), 0xc0 | (channel - 1), number];
export const on = (delta, channel, key, velocity = 100) => [...vlq(delta), 0x90 | (channel - 1), key, velocity];
export const off = (delta, channel, key) => [...vlq(delta), 0x80 | (channel - 1), key, 0];
// Running status: a data pair with no status byte.
export const more = (delta, key, velocity) => [...vlq(delta), key, velocity];

// Three tracks at 480 ticks a quarter, 120 bpm: a melody with chords and an overlap
// (a key struck again while it sounds), a bass in running status, and drums on 10.
export function mixedSong() {
  const melody = [name('Lead'), program(0, 1, 73)];
  const keys = [72, 74, 76, 77, 79, 77, 76, 74];
  keys.forEach((key, i) => {
    melody.push(on(i === 0 ? 0 : 0, 1, key), on(0, 1, key - 4), on(0, 1, key - 7));
    melody.push(off(240, 1, key), off(0, 1, key - 4), off(0, 1, key - 7));
  });
  melody.push(on(0, 1, 60), on(120, 1, 60), off(120, 1, 60), off(120, 1, 60));
  const bass = [name('Bass'), program(0, 2, 33), on(0, 2, 36)];
  for (let i = 0; i < 12; i++) bass.push(more(160, 36 + (i % 5), 0), more(0, 36 + ((i + 1) % 5), 90));
  bass.push(more(160, 36 + (12 % 5), 0));
  const drums = [name('Drums')];
  for (let i = 0; i < 16; i++) drums.push(on(i === 0 ? 0 : 120, 10, i % 2 ? 38 : 36), off(120, 10, i % 2 ? 38 : 36));
  const tempo = [[0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20]];
  return smf(1, 480, [track(tempo), track(melody), track(bass), track(drums)]);
}

// A track chunk of `notes` notes on `channel`, one after another: 8 bytes a note.
function noteRun(notes, channel) {
  const body = new Uint8Array(notes * 8 + 4);
  let at = 0;
  for (let i = 0; i < notes; i++) {
    const key = 40 + (i * 7) % 48;
    body.set([0x00, 0x8f + channel, key, 100, 0x30, 0x7f + channel, key, 0], at);
    at += 8;
  }
  body.set([0x00, 0xff, 0x2f, 0x00], at);
  const chunk = new Uint8Array(8 + body.length);
  chunk.set([0x4d, 0x54, 0x72, 0x6b, ...be(body.length, 4)], 0);
  chunk.set(body, 8);
  return chunk;
}

function joined(parts) {
  const file = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    file.set(part, at);
    at += part.length;
  }
  return file;
}

// A long run of notes in one track: about `megabytes` MB, for the large-file checks.
export function bigSong(megabytes) {
  const head = Uint8Array.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0]);
  return joined([head, noteRun(Math.floor((megabytes * 1024 * 1024) / 8), 1)]);
}

// A tune on channel 1 and, in a second track, about `megabytes` MB of notes on channel 2.
export function twoChannelSong(megabytes) {
  const head = Uint8Array.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xe0]);
  return joined([head, noteRun(8, 1), noteRun(Math.floor((megabytes * 1024 * 1024) / 8), 2)]);
}
