// The page's worker: the core runs here, so that the page keeps answering during a
// long conversion. Requests come as {id, op, args}; each gets {id, value} or {id, error}.
// A trap (memory refused) leaves the core unusable: the page then starts a new worker.
import { Core, Text } from './core.js';

let core = null;

const ops = {
  async start(wasm) {
    core = await Core.start(wasm, (fraction) => postMessage({ progress: fraction }));
    return true;
  },
  load(bytes, name) {
    core.load(new Uint8Array(bytes), name);
    return core.trackInfo();
  },
  form() { return core.form(); },
  formAction(...args) { return core.formAction(...args); },
  apply(transpose, range, typed) { return core.apply(transpose, range, typed); },
  view(...args) { return core.view(...args); },
  convert() { return { result: core.convert(), extent: core.extent() }; },
  list() { return core.list(); },
  raster(...args) { return core.raster(...args); },
  find(x, y) { return core.find(x, y); },
  sound(sampleRate) { return core.sound(sampleRate); },
  output(name) { return core.textBytes(Text[name]); },
  outputTail(name, size) { return core.textBytes(Text[name], size); },
};

onmessage = async (event) => {
  const { id, op, args } = event.data;
  try {
    const value = await ops[op](...args);
    const transfer = value && value.buffer instanceof ArrayBuffer ? [value.buffer] : [];
    postMessage({ id, value }, transfer);
  } catch (error) {
    const memory = error instanceof RangeError || error instanceof WebAssembly.RuntimeError;
    postMessage({ id, error: String(error && error.message || error), memory });
  }
};
