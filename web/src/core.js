// The core in WebAssembly: its exports wrapped for the worker.
import { wasiImports } from './wasi.js';

export const Text = { records: 0, table: 1, listing: 2, info: 3, result: 4 };

export class Core {
  static async start(wasm, onProgress) {
    let instance = null;
    const memory = () => instance.exports.memory;
    const imports = {
      wasi_snapshot_preview1: wasiImports(memory),
      page: { progress: (fraction) => onProgress(fraction) },
    };
    // A compiled module gives the instance itself, bytes give {module, instance}.
    const made = await WebAssembly.instantiate(wasm, imports);
    instance = made.instance || made;
    instance.exports._initialize();
    return new Core(instance.exports);
  }

  constructor(exports) {
    this.x = exports;
  }

  // The exports' pointers and sizes come as signed 32-bit numbers: past 2 GB of memory
  // they read negative unless taken as unsigned.
  bytes(pointer, size) {
    return new Uint8Array(this.x.memory.buffer, pointer >>> 0, size >>> 0);
  }

  // A copy (the memory moves when it grows); of the last `tail` bytes when given.
  textBytes(which, tail = Infinity) {
    const all = this.bytes(this.x.text_data(which), this.x.text_size(which));
    return all.slice(Math.max(0, all.length - tail));
  }

  text(which) {
    return new TextDecoder('latin1').decode(this.textBytes(which));
  }

  json(which) {
    const text = this.text(which);
    return text === '' ? null : JSON.parse(text);
  }

  writeText(text) {
    const bytes = new TextEncoder().encode(text);
    this.bytes(this.x.text_buffer(bytes.length), bytes.length).set(bytes);
  }

  // Throws the command line's message when the core's memory cannot hold the file.
  load(bytes, name) {
    this.writeText(name);
    this.x.set_name();
    const at = this.x.input_buffer(bytes.length);
    if (at === 0) throw new Error(this.text(Text.result));
    this.bytes(at, bytes.length).set(bytes);
  }

  trackInfo() {
    this.x.track_info();
    return this.json(Text.info);
  }

  form() {
    this.x.form_state();
    return this.json(Text.result);
  }

  // One of the form's buttons or boxes: allTracks(on), onlyTrack(row), track(row, on),
  // channel(row, on), skipDrums(on), topVoice(on); the form as it then stands.
  formAction(action, a = 0, b = 0) {
    const call = {
      allTracks: () => this.x.form_all_tracks(a),
      onlyTrack: () => this.x.form_only_track(a),
      track: () => this.x.form_track(a, b),
      channel: () => this.x.form_channel(a, b),
      skipDrums: () => this.x.form_skip_drums(a),
      topVoice: () => this.x.form_top_voice(a),
    }[action];
    call();
    return this.form();
  }

  // The key a range field's text names, or -1.
  keyOf(text) {
    this.writeText(text);
    return this.x.key_of_text();
  }

  // null when the core takes the form's choice with these values, else the command
  // line's message. `range` is the range fields' [low, high] texts or null; `typed` the
  // transpose's text when it could not be read, or null. A range that cannot be read goes
  // out of range with its text, so that the core refuses it in the command line's words.
  apply(transpose, range, typed) {
    let keys = [0, 127];
    if (range) {
      keys = range.map((text) => this.keyOf(text));
      if (keys.includes(-1)) {
        keys = [-1, -1];
        typed ??= `${range[0].trim()}-${range[1].trim()}`;
      }
    }
    this.writeText(typed ?? '');
    const refused = this.x.form_apply(transpose, range ? 1 : 0, keys[0], keys[1]);
    return refused ? this.text(Text.result) : null;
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

  // action: 'whole' (width), 'zoom' (factor, x), 'pan' (dx); then the view as it stands.
  view(action, a = 0, b = 0) {
    if (action === 'whole') this.x.view_whole(a);
    if (action === 'zoom') this.x.view_zoom(a, b);
    if (action === 'pan') this.x.view_pan(a);
    return {
      firstMs: this.x.view_value(0), msPerPixel: this.x.view_value(1), whole: this.x.view_value(2) === 1,
    };
  }

  // The brain's raster of the roll for the view's width and `height` plot pixels.
  raster(lowKey, highKey, height, minTickGap) {
    this.x.roll_raster(lowKey, highKey, height, minTickGap);
    return this.json(Text.result);
  }

  // The note under plot pixel (x, y) of the last raster, or null.
  find(x, y) {
    return this.x.roll_find(x, y) ? this.json(Text.result) : null;
  }

  sound(sampleRate) {
    const pointer = this.x.device_sound(sampleRate) >>> 0;
    const size = this.x.device_sound_size() >>> 0;
    return new Float32Array(this.x.memory.buffer, pointer, size).slice();
  }
}
