// The core in WebAssembly: its exports wrapped for the worker.
import { wasiImports } from './wasi.js';

export const Text = { records: 0, table: 1, listing: 2, info: 3, result: 4 };

export class Core {
  static async start(wasmBytes, onProgress) {
    let instance = null;
    const memory = () => instance.exports.memory;
    const imports = {
      wasi_snapshot_preview1: wasiImports(memory),
      page: { progress: (fraction) => onProgress(fraction) },
    };
    ({ instance } = await WebAssembly.instantiate(wasmBytes, imports));
    instance.exports._initialize();
    return new Core(instance.exports);
  }

  constructor(exports) {
    this.x = exports;
  }

  bytes(pointer, size) {
    return new Uint8Array(this.x.memory.buffer, pointer, size);
  }

  // A copy: the memory moves when it grows.
  textBytes(which) {
    return this.bytes(this.x.text_data(which), this.x.text_size(which)).slice();
  }

  text(which) {
    return new TextDecoder('latin1').decode(this.textBytes(which));
  }

  json(which) {
    const text = this.text(which);
    return text === '' ? null : JSON.parse(text);
  }

  load(bytes, name) {
    this.bytes(this.x.input_buffer(bytes.length), bytes.length).set(bytes);
    const nameBytes = new TextEncoder().encode(name);
    this.bytes(this.x.text_buffer(nameBytes.length), nameBytes.length).set(nameBytes);
    this.x.set_name();
  }

  trackInfo() {
    this.x.track_info();
    return this.json(Text.info);
  }

  // null when the core takes the choice, else the command line's message.
  setChoice(choice) {
    const tracks = choice.tracks === null ? -1 : choice.tracks.length;
    const refused = this.x.set_choice(tracks, choice.channels, choice.skipDrums ? 1 : 0,
      choice.transpose, choice.range ? 1 : 0, choice.range ? choice.range[0] : 0,
      choice.range ? choice.range[1] : 127, choice.topVoice ? 1 : 0);
    if (refused) return this.text(Text.result);
    for (const track of choice.tracks || []) this.x.add_track(track);
    return null;
  }

  convert() {
    this.x.convert();
    return this.json(Text.result);
  }

  list() {
    this.x.list();
    return this.json(Text.result);
  }

  extent() {
    const e = this.x.roll_extent;
    return { endMs: e(0), lowKey: e(1), highKey: e(2), notes: e(3) };
  }

  raster(lowKey, highKey, firstMs, msPerColumn, columns) {
    const size = Math.max(0, highKey - lowKey + 1) * columns;
    return this.bytes(this.x.roll_raster(lowKey, highKey, firstMs, msPerColumn, columns), size).slice();
  }

  find(key, fromMs, toMs) {
    return this.x.roll_find(key, fromMs, toMs) ? this.json(Text.result) : null;
  }

  sound(sampleRate) {
    const pointer = this.x.device_sound(sampleRate);
    const size = this.x.device_sound_size();
    return new Float32Array(this.x.memory.buffer, pointer, size).slice();
  }
}
