// The page: opens a file, shows its tracks and the choice, and asks the worker's core
// for the conversion, the roll, the device sound and the outputs.
import { kMinTickGap, RollCanvas } from './roll.js';

const $ = (id) => document.getElementById(id);
// The core's memory (wasm32: 4 GB) holds the file, its records, its table and its roll.
// Its malloc gives no block of 2 GB or more, so a larger file cannot even be read in.
// Below that a file converts, or fails as a full disk fails the command line when its
// outputs do not fit: a file of notes alone converts up to about 230 MB. The listing
// takes up to 32 times the file, in one block too.
const kLargestFile = 2047 * 1024 * 1024;
const kLargestListedFile = 64 * 1024 * 1024;
const megabytes = (size) => `${(size / 1024 / 1024).toFixed(1)} MB`;
// The command line's status when an output cannot be written.
const kCannotWrite = 11;
const kMemoryMessage = 'The file is too large for this browser\'s memory. The page has started afresh; try a smaller file or another browser.';

// The worker with the core; one request at a time per kind is the caller's affair.
class CoreClient {
  constructor(module, workerUrl, onProgress) {
    this.module = module;
    this.workerUrl = workerUrl;
    this.onProgress = onProgress;
    this.serial = 0;
    this.pending = new Map();
  }

  start() {
    this.worker = new Worker(this.workerUrl);
    this.worker.onmessage = (event) => {
      const message = event.data;
      if ('progress' in message) return this.onProgress(message.progress);
      const waiting = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (!waiting) return;
      if ('error' in message) {
        const error = new Error(message.error);
        error.memory = message.memory;
        waiting.reject(error);
      } else {
        waiting.resolve(message.value);
      }
    };
    this.ready = this.send('start', this.module);
    return this.ready;
  }

  // Calls wait for the worker's core: a call right after a restart goes to the new one.
  async call(op, ...args) {
    await this.ready;
    return this.send(op, ...args);
  }

  // Bytes handed in move to the worker: a large file is not copied once more.
  send(op, ...args) {
    const id = ++this.serial;
    const transfer = args.filter((arg) => arg instanceof Uint8Array).map((arg) => arg.buffer);
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.worker.postMessage({ id, op, args }, transfer);
    });
  }

  // Ends whatever runs: a new worker takes over, the waiting calls fail as cancelled.
  restart() {
    this.worker.terminate();
    for (const waiting of this.pending.values()) {
      const error = new Error('cancelled');
      error.cancelled = true;
      waiting.reject(error);
    }
    this.pending.clear();
    return this.start();
  }
}

const state = {
  client: null, file: null, info: null, form: null, result: null, extent: null,
  view: null, keys: [60, 72], converting: false, again: false, listed: false,
  reloading: null, audio: null, source: null, playStart: 0, viewBusy: false, viewNext: null,
};

function show(id, visible) { $(id).hidden = !visible; }
// The progress row keeps its room, so that nothing under it moves as runs come and go.
function showWorking(visible) { $('working').classList.toggle('idle', !visible); }
function setStatus(text) { $('status').textContent = text; }


function failed(error) {
  if (error.cancelled) return true;
  if (error.memory) {
    setStatus('');
    showFailure(kMemoryMessage);
    state.client.restart();
    resetFile();
    return true;
  }
  showFailure(String(error.message || error));
  return true;
}

function showFailure(text) {
  $('failure').textContent = text;
  show('failure', text !== '');
}

function resetFile() {
  state.file = null;
  for (const id of ['tracks-section', 'choice-section', 'roll-section', 'take-section'])
    show(id, false);
  document.title = 'Veltrano';
  $('heading').textContent = 'Veltrano';
}

async function readBytes(file) {
  try {
    return new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    error.memory = error instanceof RangeError;
    throw error;
  }
}

async function openFile(file) {
  stopPlaying();
  showFailure('');
  if (file.size > kLargestFile) {
    showFailure(`${file.name} is ${megabytes(file.size)}: this page takes files up to ${megabytes(kLargestFile)}, as a larger one does not fit its memory. veltrano-convert converts files of any size.`);
    return;
  }
  // The page keeps the File, not its bytes: they go to the worker's core, and only a
  // new worker reads them again.
  state.file = { name: file.name, size: file.size, file };
  document.title = `${file.name} - Veltrano`;
  $('heading').textContent = `Veltrano: ${file.name}`;
  setStatus(`Reading ${file.name}…`);
  try {
    if (state.converting) await cancel();
    await state.reloading;
    state.info = await state.client.call('load', await readBytes(file), file.name);
    state.form = await state.client.call('form');
  } catch (error) {
    // Nothing of an earlier file stays on show under this one's name.
    if (!error.cancelled) {
      resetFile();
      setStatus('');
    }
    return failed(error);
  }
  $('transpose').value = '0';
  $('has-range').checked = false;
  renderTracks();
  renderChoice();
  show('tracks-section', true);
  show('choice-section', true);
  await convert();
}

function renderTracks() {
  const body = $('tracks').tBodies[0];
  body.replaceChildren();
  state.info.tracks.forEach((track, row) => {
    const form = state.form.tracks[row];
    const tr = document.createElement('tr');
    const cell = (content, className) => {
      const td = document.createElement('td');
      if (className) td.className = className;
      if (content instanceof Node) td.append(content); else td.textContent = content;
      tr.append(td);
      return td;
    };
    if (form && form.has_box) {
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = !!form.checked;
      box.setAttribute('aria-label', `Track ${track.index} in the table`);
      box.addEventListener('change', () => formAction('track', row, box.checked ? 1 : 0));
      cell(box);
    } else {
      cell('');
    }
    cell(String(track.index), 'number');
    cell(track.name);
    cell(track.notes_text, 'number');
    cell(track.notes > 0 ? `${track.low_name}–${track.high_name} (${track.low}–${track.high})` : '');
    const channels = cell(track.channels.map((use) =>
      `ch ${use.channel} ${use.program_name} (${use.notes_text})`).join(', '));
    if (track.drums) {
      const mark = document.createElement('span');
      mark.className = 'drums';
      mark.textContent = 'drums';
      channels.append(' ', mark);
    }
    if (form && form.has_box) {
      const only = document.createElement('button');
      only.type = 'button';
      only.className = 'quiet';
      // A phone's width has room for the short label only.
      only.innerHTML = '<span class="wide">Only this track</span><span class="narrow">Only</span>';
      only.setAttribute('aria-label', `Only track ${track.index}`);
      only.addEventListener('click', () => formAction('onlyTrack', row));
      cell(only);
    } else {
      cell('');
    }
    tr.title = track.line;
    body.append(tr);
  });
}

function renderChoice() {
  const boxes = $('channel-boxes');
  boxes.replaceChildren();
  state.form.channels.forEach((row, index) => {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = !!row.checked;
    box.dataset.channel = row.number;
    box.addEventListener('change', () => formAction('channel', index, box.checked ? 1 : 0));
    label.append(box, ' ', row.label);
    boxes.append(label);
  });
  if (state.form.channels.length === 0) boxes.textContent = 'No channel holds notes.';
  $('skip-drums').checked = !!state.form.skip_drums;
  $('top-voice').checked = !!state.form.top_voice;
}

function syncForm() {
  const tracks = $('tracks').tBodies[0].rows;
  state.form.tracks.forEach((row, i) => {
    const box = tracks[i] && tracks[i].querySelector('input[type=checkbox]');
    if (box) box.checked = !!row.checked;
  });
  const channelBoxes = $('channel-boxes').querySelectorAll('input');
  state.form.channels.forEach((row, i) => { if (channelBoxes[i]) channelBoxes[i].checked = !!row.checked; });
  $('skip-drums').checked = !!state.form.skip_drums;
  $('top-voice').checked = !!state.form.top_voice;
}

async function formAction(action, a = 0, b = 0) {
  try {
    state.form = await state.client.call('formAction', action, a, b);
  } catch (error) {
    return failed(error);
  }
  syncForm();
  await convert();
}

// The transpose and the range as typed; a transpose that cannot be read is sent out of
// range with its text, so that the core refuses it in the command line's words. The core
// reads the range's key names.
function typedValues() {
  const transposeText = $('transpose').value.trim();
  const transpose = /^[+-]?\d+$/.test(transposeText) ? Number(transposeText) : null;
  const range = $('has-range').checked ? [$('range-low').value, $('range-high').value] : null;
  return { transpose: transpose === null ? 1 << 20 : transpose, range, typed: transpose === null ? transposeText : null };
}

// Converts with the choice as it stands; a request during a run makes one more run
// after it, so that the last change always shows. The tests wait for data-busy.
async function convert() {
  if (!state.file) return;
  if (state.converting) {
    state.again = true;
    return;
  }
  state.converting = true;
  document.body.dataset.busy = 'true';
  // The benchmark reads the time from a change to the roll drawn anew.
  performance.mark('veltrano-change');
  do {
    state.again = false;
    await convertOnce();
  } while (state.again && state.file);
  // A cancelled run is over once the new worker has the file back.
  await state.reloading;
  state.converting = false;
  performance.measure('veltrano-redraw', 'veltrano-change');
  document.body.dataset.runs = String(Number(document.body.dataset.runs || 0) + 1);
  document.body.dataset.busy = 'false';
}

async function convertOnce() {
  await state.reloading;
  stopPlaying();
  const { transpose, range, typed } = typedValues();
  let refused;
  try {
    refused = await state.client.call('apply', transpose, range, typed);
  } catch (error) {
    return failed(error);
  }
  $('choice-message').textContent = refused || '';
  if (refused) return;
  state.listed = false;
  $('progress').value = 0;
  showWorking(true);
  setStatus(`Converting ${state.file.name}…`);
  try {
    // The benchmark reads these measures: the worker's conversion and sort alone.
    performance.mark('veltrano-convert-start');
    const { result, extent } = await state.client.call('convert');
    performance.measure('veltrano-convert', 'veltrano-convert-start');
    showWorking(false);
    state.result = result;
    state.extent = extent;
    await showResult();
  } catch (error) {
    failed(error);
  } finally {
    showWorking(false);
  }
}

async function showResult() {
  const r = state.result;
  // As the desktop window's summary reads; the warning in full on hover.
  let summary = `${r.counts}. ${r.length} of ${state.file.name}`;
  if (r.left_out_text) summary += `, ${r.left_out_text}`;
  if (r.warning_line) summary += `\n${r.warning_line}`;
  $('summary').textContent = summary;
  $('summary').title = r.warning;
  setStatus(r.status === 0 ? `${state.file.name}: done.` : `${state.file.name}: failed.`);
  $('get-table').disabled = r.status !== 0;
  $('copy-table').disabled = r.status !== 0;
  if (r.status !== 0) {
    let failedAt = '';
    if (state.file.size <= kLargestListedFile) {
      try {
        // The line stands near the listing's end, which may be longer than a string can be.
        if ((await listing()).status !== kCannotWrite) {
          const tail = await state.client.call('outputTail', 'listing', 65536);
          failedAt = new TextDecoder('latin1').decode(tail).split('\r\n').find((line) => line.startsWith('# failed at')) || '';
        }
      } catch (error) {
        if (failed(error) && error.memory) return;
      }
    }
    showFailure(r.message + (failedAt ? `\n${failedAt}` : ''));
  } else {
    showFailure('');
  }
  const e = state.extent;
  state.keys = e.notes > 0 ? [Math.max(0, e.lowKey - 1), Math.min(127, e.highKey + 1)] : [60, 72];
  show('roll-section', true);
  show('take-section', true);
  await changeView('whole');
}

// Zoom and pan go through the core's view; a request that comes while one is on its
// way joins the next.
async function changeView(action, a = 0, b = 0) {
  if (state.viewBusy) {
    const next = state.viewNext;
    if (next && next.action === 'pan' && action === 'pan') next.a += a;
    else state.viewNext = { action, a, b };
    return;
  }
  state.viewBusy = true;
  try {
    const size = roll.plotSize();
    // A new width shows the whole piece again.
    if (action === 'whole' || !state.view || state.view.columns !== size.columns)
      state.view = await state.client.call('view', 'whole', size.columns);
    if (action === 'zoom' || action === 'pan') state.view = await state.client.call('view', action, a, b);
    state.view.columns = size.columns;
    const [low, high] = state.keys;
    roll.draw(await state.client.call('raster', low, high, size.height, kMinTickGap), state.view);
    $('whole').disabled = state.view.whole;
  } catch (error) {
    failed(error);
  } finally {
    state.viewBusy = false;
  }
  if (state.viewNext) {
    const next = state.viewNext;
    state.viewNext = null;
    await changeView(next.action, next.a, next.b);
  }
}

// Ends the conversion under way with its worker; the new worker gets the file and the
// form back as they were, and there is no result until the next conversion.
async function cancel() {
  if (!state.converting) return;
  state.again = false;
  state.result = null;
  let done;
  state.reloading = new Promise((resolve) => { done = resolve; });
  setStatus('Conversion cancelled');
  show('roll-section', false);
  show('take-section', false);
  $('summary').textContent = '';
  try {
    await state.client.restart();
    const form = state.form;
    state.info = await state.client.call('load', await readBytes(state.file.file), state.file.name);
    state.form = await state.client.call('form');
    for (let i = 0; i < form.tracks.length; i++)
      if (form.tracks[i].has_box) await state.client.call('formAction', 'track', i, form.tracks[i].checked);
    for (let i = 0; i < form.channels.length; i++)
      await state.client.call('formAction', 'channel', i, form.channels[i].checked);
    await state.client.call('formAction', 'skipDrums', form.skip_drums);
    state.form = await state.client.call('formAction', 'topVoice', form.top_voice);
  } catch (error) {
    failed(error);
  } finally {
    done();
  }
}

// The device's tune of the table as a source in `context` (live or offline), or null
// when the table has no plain record.
async function tuneSource(context) {
  const samples = await state.client.call('sound', context.sampleRate);
  if (samples.length === 0) return null;
  const buffer = context.createBuffer(1, samples.length, context.sampleRate);
  buffer.copyToChannel(samples, 0);
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.connect(context.destination);
  return source;
}
// The tests render the tune offline through it.
globalThis.veltranoTune = tuneSource;

async function play() {
  if (!state.result || state.result.status !== 0) return;
  stopPlaying();
  // Browsers let sound start only from a click.
  if (!state.audio) state.audio = new AudioContext();
  await state.audio.resume();
  let source;
  try {
    source = await tuneSource(state.audio);
  } catch (error) {
    return failed(error);
  }
  if (!source) {
    setStatus('The table has no plain record to play.');
    return;
  }
  source.onended = () => { if (state.source === source) stopPlaying(); };
  state.source = source;
  state.playStart = state.audio.currentTime;
  source.start();
  $('play').disabled = true;
  $('stop').disabled = false;
  const frame = () => {
    if (state.source !== source) return;
    roll.cursor((state.audio.currentTime - state.playStart) * 1000);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

function stopPlaying() {
  const source = state.source;
  state.source = null;
  if (source) {
    try { source.stop(); } catch (error) { /* ended already */ }
  }
  $('play').disabled = false;
  $('stop').disabled = true;
  roll.cursor(null);
}

// The listing of the last conversion's file and choice, made once; its result.
async function listing() {
  if (!state.listed) state.listed = await state.client.call('list');
  return state.listed;
}

async function download(which, name) {
  try {
    if (which === 'listing' && state.file.size > kLargestListedFile) {
      showFailure(`The listing of ${state.file.name} does not fit a browser's memory (this page lists files up to ${megabytes(kLargestListedFile)}); veltrano-convert --list writes it.`);
      return;
    }
    if (which === 'listing') {
      if (!state.listed) setStatus('Listing the events…');
      const listed = await listing();
      setStatus(`${state.file.name}: done.`);
      // What did not fit is no listing to take.
      if (listed.status === kCannotWrite) {
        showFailure(listed.message);
        return;
      }
    }
    const bytes = await state.client.call('output', which);
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  } catch (error) {
    failed(error);
  }
}

async function copyTable() {
  try {
    const text = new TextDecoder('latin1').decode(await state.client.call('output', 'table'));
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      const area = document.createElement('textarea');
      area.value = text;
      document.body.append(area);
      area.select();
      document.execCommand('copy');
      area.remove();
    }
    setStatus('The table is on the clipboard.');
  } catch (error) {
    failed(error);
  }
}

async function hover(event) {
  if (!state.view || !state.result) return;
  const rect = roll.canvas.getBoundingClientRect();
  const x = event.clientX - rect.left, y = event.clientY - rect.top;
  const at = roll.at(x, y);
  const tip = $('tip');
  if (!at || state.drag) { tip.hidden = true; return; }
  const note = await state.client.call('find', at.x, at.y).catch(() => null);
  if (!note) { tip.hidden = true; return; }
  const kind = ['plain', 'commented', 'left out'][note.kind];
  const voice = note.track >= 0 ? `, track ${note.track}, channel ${note.channel}` : '';
  tip.textContent = `${note.start}–${note.end}, ${note.key_name} (${note.key})${voice}, ${kind}`;
  tip.style.left = `${Math.min(x + 12, rect.width - 220)}px`;
  tip.style.top = `${Math.max(0, y - 28)}px`;
  tip.hidden = false;
}

const roll = new RollCanvas($('roll'));

function wire() {
  $('file').addEventListener('change', () => {
    if ($('file').files.length > 0) openFile($('file').files[0]);
    $('file').value = '';
  });
  for (const type of ['dragenter', 'dragover']) {
    document.addEventListener(type, (event) => {
      event.preventDefault();
      $('drop').classList.add('over');
    });
  }
  document.addEventListener('dragleave', () => $('drop').classList.remove('over'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    $('drop').classList.remove('over');
    const file = event.dataTransfer.files[0];
    if (file) openFile(file);
  });
  $('cancel').addEventListener('click', cancel);
  $('all-tracks').addEventListener('click', () => formAction('allTracks', 1));
  $('no-tracks').addEventListener('click', () => formAction('allTracks', 0));
  $('skip-drums').addEventListener('change', () => formAction('skipDrums', $('skip-drums').checked ? 1 : 0));
  $('top-voice').addEventListener('change', () => formAction('topVoice', $('top-voice').checked ? 1 : 0));
  for (const id of ['transpose', 'range-low', 'range-high']) $(id).addEventListener('change', convert);
  $('has-range').addEventListener('change', convert);
  $('choice').addEventListener('submit', (event) => { event.preventDefault(); convert(); });
  $('play').addEventListener('click', play);
  $('stop').addEventListener('click', stopPlaying);
  $('whole').addEventListener('click', () => changeView('whole'));
  $('get-table').addEventListener('click', () => download('table', 'mdl1.tra'));
  $('get-records').addEventListener('click', () => download('records', 'RES_FILE.TXT'));
  $('get-listing').addEventListener('click', () => download('listing', '##mdl.lst'));
  $('copy-table').addEventListener('click', copyTable);

  const canvas = roll.canvas;
  canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    const x = (event.clientX - canvas.getBoundingClientRect().left) * roll.ratio;
    changeView('zoom', event.deltaY > 0 ? 1.25 : 0.8, Math.max(0, Math.round(x - roll.left)));
  }, { passive: false });
  canvas.addEventListener('pointerdown', (event) => {
    state.drag = event.clientX;
    canvas.setPointerCapture(event.pointerId);
  });
  canvas.addEventListener('pointermove', (event) => {
    if (state.drag === undefined || state.drag === null) return hover(event);
    const dx = Math.round((event.clientX - state.drag) * roll.ratio);
    state.drag = event.clientX;
    if (dx !== 0) changeView('pan', dx);
  });
  const endDrag = () => { state.drag = null; };
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);
  canvas.addEventListener('pointerleave', () => { $('tip').hidden = true; });
  canvas.addEventListener('keydown', (event) => {
    const middle = Math.round(roll.canvas.width / 2);
    const step = Math.round(roll.canvas.width / 10);
    const moves = {
      ArrowLeft: ['pan', step], ArrowRight: ['pan', -step], '+': ['zoom', 0.8, middle],
      '=': ['zoom', 0.8, middle], '-': ['zoom', 1.25, middle], Home: ['whole'],
    };
    const move = moves[event.key];
    if (!move) return;
    event.preventDefault();
    changeView(...move);
  });
  let resizing = 0;
  window.addEventListener('resize', () => {
    clearTimeout(resizing);
    resizing = setTimeout(() => { if (state.view) changeView('resize'); }, 50);
  });
}

async function main() {
  const assets = globalThis.pageAssets;
  const wasm = Uint8Array.from(atob(assets.wasm), (c) => c.charCodeAt(0));
  const module = await WebAssembly.compile(wasm);
  const workerUrl = URL.createObjectURL(new Blob([assets.worker], { type: 'text/javascript' }));
  state.client = new CoreClient(module, workerUrl, (fraction) => { $('progress').value = fraction; });
  wire();
  await state.client.start();
  document.body.dataset.ready = 'true';
  performance.mark('veltrano-ready');
  setStatus('Ready. Nothing you open leaves this page.');
}

main().catch((error) => showFailure(`The page could not start: ${error.message || error}`));
