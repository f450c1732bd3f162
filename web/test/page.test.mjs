// The page in Debian's Chromium, opened from the disk and from a static server: every
// download byte for byte what veltrano-convert writes for the same file and choice,
// the broken file's message, the device sound, no network, the keyboard alone, and a
// large file that the page answers through and can cancel.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { bigSong, mixedSong, twoChannelSong } from './midi.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const pagePath = resolve(process.env.VELTRANO_PAGE || join(repo, 'build-wasm/web/veltrano.html'));
const convertPath = resolve(process.env.VELTRANO_CONVERT || join(repo, 'build/cli/veltrano-convert'));

let browser, server, work;
const origins = {};

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'veltrano-web-'));
  const mixed = mixedSong();
  writeFileSync(join(work, 'mixed.mid'), mixed);
  writeFileSync(join(work, 'cut.mid'), mixed.slice(0, mixed.length - 40));
  writeFileSync(join(work, 'big.mid'), bigSong(20));
  const html = readFileSync(pagePath);
  server = createServer((request, response) => {
    if (request.url !== '/veltrano.html') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(html);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  origins.file = pathToFileURL(pagePath).href;
  origins.server = `http://127.0.0.1:${server.address().port}/veltrano.html`;
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// A fresh page at `url`, with every request it makes noted.
async function openPage(url, options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, bypassCSP: options.bypassCSP ?? true, viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  await page.waitForSelector('body[data-ready=true]');
  return { page, requests, errors, close: () => context.close() };
}

const runs = (page) => page.evaluate(() => Number(document.body.dataset.runs || 0));

// Waits until the conversions after `since` runs are over.
async function settled(page, since) {
  await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n &&
    document.body.dataset.busy === 'false', since, { timeout: 30000 });
}

async function openFile(page, path) {
  const since = await runs(page);
  await page.setInputFiles('#file', path);
  await settled(page, since);
}

// Chromium lets a page start at most ten downloads a second; a user never comes near.
let lastDownload = 0;
async function downloadBytes(page, button) {
  await new Promise((done) => setTimeout(done, Math.max(0, lastDownload + 120 - Date.now())));
  lastDownload = Date.now();
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

// What veltrano-convert leaves for `input` with `args`, run in a folder of its own on a
// copy of the same name (the listing names the file as given).
function commandLine(input, args) {
  const folder = mkdtempSync(join(work, 'cli-'));
  copyFileSync(input, join(folder, basename(input)));
  const run = spawnSync(convertPath, [...args, basename(input)], { cwd: folder, encoding: 'latin1' });
  const list = spawnSync(convertPath, ['--list', ...args, basename(input)], { cwd: folder, encoding: 'latin1' });
  const read = (name) => existsSync(join(folder, name)) ? readFileSync(join(folder, name)) : null;
  return { status: run.status, stderr: run.stderr, records: read('RES_FILE.TXT'), table: read('mdl1.tra'), listing: read('##mdl.lst'), listStatus: list.status };
}

// The choices as a user sets them on the page, and as the command line takes them.
const choices = [
  { name: 'every note', set: async () => {}, args: () => [] },
  { name: 'drums left out', set: (page) => page.check('#skip-drums'),
    // The drums channel's box goes out with it, where the file has one (the cut file's
    // tracks read before its end show channel 10 too).
    args: (file) => file === 'mixed.mid' || file === 'cut.mid' ? ['--channels', '1-9,11-16', '--no-drums'] : ['--no-drums'] },
  { name: 'top voice, 5 up', set: async (page) => {
    await page.check('#top-voice');
    await page.fill('#transpose', '5');
  }, args: () => ['--top-voice', '--transpose', '5'] },
  // The core reads the names: a number with its name, a flat.
  { name: 'range 48 C3 to Db5', set: async (page) => {
    await page.check('#has-range');
    await page.fill('#range-low', '48 C3');
    await page.fill('#range-high', 'Db5');
  }, args: () => ['--range', '48-73'] },
  { name: 'only the second track', set: (page) => page.locator('#tracks tbody tr').nth(2).getByRole('button').click(),
    args: () => ['--tracks', '2'] },
];

const files = () => [
  join(repo, 'examples/tune_format1.mid'),
  join(repo, 'examples/running_status_format0.mid'),
  join(work, 'mixed.mid'),
  join(work, 'cut.mid'),
];

for (const origin of ['file', 'server']) {
  describe(`the page from ${origin === 'file' ? 'the disk' : 'a static server'}`, () => {
    let view;
    before(async () => { view = await openPage(origins[origin]); });
    after(async () => { await view.close(); });

    test('every download is the command line\'s output, byte for byte', async () => {
      const { page } = view;
      for (const file of files()) {
        for (const choice of choices) {
          if (choice.name === 'only the second track' && !file.endsWith('mixed.mid') && !file.endsWith('cut.mid') && !file.endsWith('tune_format1.mid')) continue;
          const label = `${basename(file)}, ${choice.name}`;
          if (process.env.VELTRANO_TEST_TRACE) console.log(label);
          await openFile(page, file);
          const since = await runs(page);
          await choice.set(page);
          await page.click('#convert');
          await settled(page, since);
          const expected = commandLine(file, choice.args(basename(file)));
          assert.equal(await page.textContent('#choice-message'), '', label);
          const records = await downloadBytes(page, '#get-records');
          assert.equal(records.name, 'RES_FILE.TXT');
          assert.ok(records.bytes.equals(expected.records), `${label}: RES_FILE.TXT`);
          if (expected.status === 0) {
            const table = await downloadBytes(page, '#get-table');
            assert.equal(table.name, 'mdl1.tra');
            assert.ok(table.bytes.equals(expected.table), `${label}: mdl1.tra`);
          } else {
            assert.equal(expected.table, null, `${label}: the failed run leaves no table`);
            assert.ok(await page.isDisabled('#get-table'), `${label}: no table to take`);
          }
          const listing = await downloadBytes(page, '#get-listing');
          assert.equal(listing.name, '##mdl.lst');
          assert.ok(listing.bytes.equals(expected.listing), `${label}: ##mdl.lst`);
        }
      }
    });

    test('a broken file shows the command line\'s message and the listing\'s failed-at line', async () => {
      const { page } = view;
      const cut = join(work, 'cut.mid');
      await openFile(page, cut);
      const expected = commandLine(cut, []);
      assert.notEqual(expected.status, 0);
      const failedAt = expected.listing.toString('latin1').split('\r\n').find((line) => line.startsWith('# failed at'));
      assert.ok(failedAt);
      assert.equal(await page.textContent('#failure'), `${expected.stderr.trimEnd()}\n${failedAt}`);
      assert.match(await page.textContent('#status'), /cut\.mid: failed\./);
    });
  });
}

describe('the core', () => {
  // This libc++ has no exceptions: its operator new gives null when memory runs out,
  // and a container then writes over the module's own data and runs on corrupted.
  test('memory that runs out outside the outputs stops the core at once', async () => {
    const { Core } = await import(pathToFileURL(join(repo, 'web/src/core.js')).href);
    const core = await Core.start(readFileSync(join(dirname(pagePath), 'veltrano-small-memory.wasm')), () => {});
    core.load(twoChannelSong(48), 'lots.mid');
    assert.equal(core.trackInfo().result.status, 0);
    assert.equal(core.apply(0, null, null), null);
    assert.equal(core.convert().message, 'Cannot write file: RES_FILE.TXT (out of memory)');
    // Channel 2 left out: its notes go to the roll alone, which outgrows the memory.
    core.formAction('channel', 1, 0);
    assert.equal(core.apply(0, null, null), null);
    assert.throws(() => core.convert(), { name: 'RuntimeError', message: 'unreachable' });
  });
});

describe('the page', () => {
  test('the tracks table names the file and gives --info\'s facts', async () => {
    const view = await openPage(origins.file);
    const mixed = join(work, 'mixed.mid');
    await openFile(view.page, mixed);
    assert.equal(await view.page.title(), 'mixed.mid - Veltrano');
    const info = execFileSync(convertPath, ['--info', mixed], { encoding: 'latin1' }).trimEnd().split('\n');
    const rows = await view.page.$$eval('#tracks tbody tr', (trs) => trs.map((tr) => ({
      title: tr.title, cells: [...tr.cells].map((td) => td.textContent), box: !!tr.querySelector('input') })));
    assert.deepEqual(rows.map((row) => row.title), info);
    assert.deepEqual(rows.map((row) => row.box), [false, true, true, true], 'a track without notes has no box');
    assert.deepEqual(rows[3].cells.slice(1, 6), ['3', 'Drums', '16', 'C2–D2 (36–38)', 'ch 10 drums (16) drums']);
    // Skip drums and channel 10 follow each other.
    const drums = '#channel-boxes input[data-channel="10"]';
    await view.page.check('#skip-drums');
    await view.page.waitForSelector(`${drums}:not(:checked)`);
    await view.page.check(drums);
    await view.page.waitForSelector('#skip-drums:not(:checked)');
    await view.close();
  });

  test('the roll zooms by wheel and keys, pans by drag and keys, and names the note under the pointer', async () => {
    const view = await openPage(origins.file);
    const { page } = view;
    await openFile(page, join(work, 'mixed.mid'));
    const axis = () => page.evaluate(() => {
      const canvas = document.getElementById('roll');
      return canvas.getContext('2d').getImageData(0, 0, canvas.width, 18).data.join(',');
    });
    const whole = await axis();
    assert.ok(await page.isDisabled('#whole'), 'the whole piece shows at first');
    await page.locator('#roll').scrollIntoViewIfNeeded();
    const box = await page.locator('#roll').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, -100);
    await page.waitForSelector('#whole:not([disabled])');
    const zoomed = await axis();
    assert.notEqual(zoomed, whole);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 - 200, box.y + box.height / 2, { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction((before) => {
      const canvas = document.getElementById('roll');
      return canvas.getContext('2d').getImageData(0, 0, canvas.width, 18).data.join(',') !== before;
    }, zoomed);
    await page.focus('#roll');
    await page.keyboard.press('Home');
    await page.waitForSelector('#whole[disabled]');
    assert.equal(await axis(), whole, 'Home shows the whole piece again');
    await page.keyboard.press('+');
    await page.waitForSelector('#whole:not([disabled])');
    await page.keyboard.press('Home');
    await page.waitForSelector('#whole[disabled]');
    // The melody's first chord: C5 (72) from 0 to 0.25 s on track 1, channel 1, plain
    // (the highest key of the chord at its time).
    const ratio = await page.evaluate(() => window.devicePixelRatio);
    const plot = await page.evaluate(() => {
      const canvas = document.getElementById('roll');
      return { width: canvas.clientWidth, height: canvas.clientHeight };
    });
    // Keys 35 to 80 fill the plot's rows below the 18 px axis, after the 34 px labels.
    const rows = 80 - 35 + 1;
    const y = 18 + ((80 - 72 + 0.5) * (plot.height - 18)) / rows;
    await page.mouse.move(box.x + 34 + 3 / ratio, box.y + y);
    await page.waitForSelector('#tip:not([hidden])');
    assert.equal(await page.textContent('#tip'), '0:00.00–0:00.25, C5 (72), track 1, channel 1, plain');
    await view.close();
  });

  test('a refused value says why in the command line\'s words', async () => {
    const view = await openPage(origins.file);
    const { page } = view;
    await openFile(page, join(repo, 'examples/tune_format1.mid'));
    const cases = [
      { set: () => page.fill('#transpose', '200'), args: ['--transpose', '200'] },
      { set: () => page.fill('#transpose', 'up'), args: ['--transpose', 'up'] },
      { set: async () => { await page.fill('#transpose', '0'); await page.check('#has-range'); await page.fill('#range-low', 'C4'); await page.fill('#range-high', 'E4'); }, args: ['--range', '60-64'] },
      { set: () => page.fill('#range-high', 'H4'), args: ['--range', 'C4-H4'] },
    ];
    for (const c of cases) {
      const since = await runs(page);
      await c.set();
      await page.click('#convert');
      await settled(page, since);
      const cli = spawnSync(convertPath, [...c.args, 'x.mid'], { encoding: 'latin1' });
      assert.equal(cli.status, 64);
      const line = cli.stderr.split('\n')[0].replace(/^veltrano-convert: /, '');
      assert.equal(await page.textContent('#choice-message'), line);
    }
    await view.close();
  });

  test('the device sound: each record\'s pitch by zero crossings, silence where the table has none', async () => {
    const view = await openPage(origins.file);
    const file = join(repo, 'examples/tune_format1.mid');
    await openFile(view.page, file);
    const sampleRate = 44100;
    const samples = await view.page.evaluate(async (rate) => {
      const context = new OfflineAudioContext(1, rate * 8, rate);
      const source = await globalThis.veltranoTune(context);
      source.start();
      return Array.from((await context.startRendering()).getChannelData(0));
    }, sampleRate);
    // The plain records in table order (the closing record sorts first among them), and
    // the tune the device makes of them: each key until the next record's time, at most
    // a second; a record that the next one starts with makes no sound.
    const records = commandLine(file, []).table.toString('latin1').split('\r\n')
      .map((line) => /^ {8}LDATA WORD (\d{5}) , BYTE (\d{3})$/.exec(line)).filter(Boolean)
      .slice(1).map((m) => ({ ms: Number(m[1]) * 10, key: Number(m[2]) }));
    const sounds = records.map((record, i) => ({ ...record,
      end: Math.min(record.ms + 1000, i + 1 < records.length ? records[i + 1].ms : Infinity) }))
      .filter((sound) => sound.end > sound.ms);
    assert.ok(sounds.length >= 4);
    const at = (ms) => Math.round((ms * sampleRate) / 1000);
    for (const [i, sound] of sounds.slice(0, 4).entries()) {
      const crossings = [];
      for (let n = at(sound.ms) + 1; n < at(sound.end); n++)
        if ((samples[n] > 0) !== (samples[n - 1] > 0)) crossings.push(n);
      const hz = ((crossings.length - 1) / 2) * sampleRate / (crossings.at(-1) - crossings[0]);
      const expected = 440 * 2 ** ((sound.key - 69) / 12);
      assert.ok(Math.abs(hz - expected) <= expected * 0.001, `sound ${i}: ${hz} Hz, not ${expected}`);
    }
    // Silence between sounds that do not meet, and after the last.
    for (let i = 0; i + 1 < sounds.length; i++) {
      const gap = samples.slice(at(sounds[i].end) + 1, at(sounds[i + 1].ms) - 1);
      assert.ok(gap.every((v) => v === 0), `silence after sound ${i}`);
    }
    assert.ok(samples.slice(at(sounds.at(-1).end) + 1).every((v) => v === 0), 'silence after the last');
    assert.ok(samples.slice(0, at(sounds[0].ms)).every((v) => v === 0), 'silence before the first');
    await view.close();
  });

  test('no network request beyond the page itself, under its own security policy', async () => {
    for (const origin of ['file', 'server']) {
      const view = await openPage(origins[origin], { bypassCSP: false });
      await view.page.setInputFiles('#file', join(work, 'mixed.mid'));
      await view.page.waitForSelector('#take-section:not([hidden])');
      await view.page.click('#get-records');
      await view.page.click('#play');
      await view.page.waitForTimeout(200);
      const foreign = view.requests.filter((url) => url !== origins[origin] && !url.startsWith('blob:') && !url.startsWith('data:'));
      assert.deepEqual(foreign, [], origin);
      assert.deepEqual(view.errors, [], origin);
      await view.close();
    }
  });

  test('the keyboard alone: open, choose, convert, download', async () => {
    const view = await openPage(origins.file);
    const { page } = view;
    const mixed = join(work, 'mixed.mid');
    // Tab reaches each control in order, each shown with a visible focus.
    const tabTo = async (selector) => {
      for (let i = 0; i < 80; i++) {
        await page.keyboard.press('Tab');
        if (await page.evaluate((s) => document.activeElement?.matches(s), selector)) return;
      }
      assert.fail(`Tab never reached ${selector}`);
    };
    await tabTo('#file');
    const since = await runs(page);
    const choosing = page.waitForEvent('filechooser');
    // Playwright takes the chooser over asynchronously; a round trip makes sure it has.
    await page.evaluate(() => 0);
    await page.keyboard.press('Enter');
    await (await choosing).setFiles(mixed);
    await settled(page, since);
    await tabTo('#skip-drums');
    const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    assert.notEqual(outline, 'none');
    await page.keyboard.press('Space');
    await tabTo('#convert');
    const again = await runs(page);
    await page.keyboard.press('Enter');
    await settled(page, again);
    await tabTo('#get-table');
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
    const bytes = readFileSync(await download.path());
    assert.ok(bytes.equals(commandLine(mixed, ['--channels', '1-9,11-16', '--no-drums']).table));
    await view.close();
  });

  test('a file larger than the core can read in is refused before reading, and the page goes on', async () => {
    const view = await openPage(origins.file);
    const { page } = view;
    // Its length alone counts: a sparse file of 2 GB.
    const huge = join(work, 'huge.mid');
    writeFileSync(huge, '');
    truncateSync(huge, 2048 * 1024 * 1024);
    await page.setInputFiles('#file', huge);
    await page.waitForSelector('#failure:not([hidden])');
    assert.match(await page.textContent('#failure'), /^huge\.mid is 2048\.0 MB: this page takes files up to 2047\.0 MB/);
    assert.equal(await page.title(), 'Veltrano');
    rmSync(huge);
    await openFile(page, join(repo, 'examples/tune_format1.mid'));
    assert.ok(await page.isHidden('#failure'));
    assert.match(await page.textContent('#status'), /tune_format1\.mid: done\./);
    await view.close();
  });

  test('a large broken file shows the failed-at line of a listing longer than a string can be', async () => {
    const view = await openPage(origins.file);
    const { page } = view;
    // Some 560 MB of listing, past the longest string the browser makes.
    const song = bigSong(23);
    const cut = join(work, 'cut-large.mid');
    writeFileSync(cut, song.subarray(0, song.length - 100));
    await openFile(page, cut);
    const stderr = spawnSync(convertPath, [cut], { cwd: work, encoding: 'latin1' }).stderr.trimEnd();
    const [message, failedAt] = (await page.textContent('#failure')).split(/\n(?=# failed at)/);
    assert.equal(message, stderr);
    assert.match(failedAt, /^# failed at hex [0-9A-F]+: /);
    await view.close();
  });

  // The core built with a 64 MB ceiling: a 48 MB file exhausts it as a huge file
  // exhausts the page's 4 GB.
  test('out of memory: the outputs fail in the command line\'s words; a trap gets a new core, and the next file converts', async () => {
    const view = await openPage(pathToFileURL(join(dirname(pagePath), 'veltrano-small-memory.html')).href);
    const { page } = view;
    // A 2 MB file converts, but its listing of some 48 MB does not fit beside it.
    const listed = join(work, 'listed.mid');
    writeFileSync(listed, bigSong(2));
    await openFile(page, listed);
    assert.equal(await page.textContent('#status'), 'listed.mid: done.');
    await page.click('#get-listing');
    await page.waitForSelector('#failure:not([hidden])');
    assert.equal(await page.textContent('#failure'), 'Cannot write file: ##mdl.lst (out of memory)');
    const lots = join(work, 'lots.mid');
    writeFileSync(lots, twoChannelSong(48));
    await openFile(page, lots);
    assert.equal(await page.textContent('#failure'), 'Cannot write file: RES_FILE.TXT (out of memory)');
    assert.equal(await page.textContent('#status'), 'lots.mid: failed.');
    assert.ok(await page.isDisabled('#get-table'));
    // Channel 2 left out, its notes go to the roll alone, which outgrows the memory.
    const since = await runs(page);
    await page.uncheck('#channel-boxes input[data-channel="2"]');
    await settled(page, since);
    assert.match(await page.textContent('#failure'), /^The file is too large for this browser's memory\. The page has started afresh/);
    assert.equal(await page.title(), 'Veltrano');
    assert.ok(await page.isHidden('#tracks-section'));
    const mixed = join(work, 'mixed.mid');
    await openFile(page, mixed);
    assert.ok(await page.isHidden('#failure'));
    assert.equal(await page.textContent('#status'), 'mixed.mid: done.');
    const table = await downloadBytes(page, '#get-table');
    assert.ok(table.bytes.equals(commandLine(mixed, []).table));
    assert.deepEqual(view.errors, []);
    await view.close();
  });

  test('a 20 MB file: the page answers during the conversion, and Cancel ends it', async () => {
    const view = await openPage(origins.file);
    const { page } = view;
    // Animation frames counted while the progress row shows a conversion under way.
    await page.evaluate(() => {
      globalThis.framesWhileConverting = 0;
      const tick = () => {
        if (!document.getElementById('working').classList.contains('idle')) globalThis.framesWhileConverting++;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    await page.setInputFiles('#file', join(work, 'big.mid'));
    await page.waitForFunction(() => globalThis.framesWhileConverting >= 10 &&
      document.getElementById('progress').value > 0, null, { timeout: 30000 });
    assert.ok(await page.isVisible('#cancel'), 'still converting');
    await page.click('#cancel');
    await page.waitForFunction(() => document.body.dataset.busy === 'false');
    assert.equal(await page.textContent('#status'), 'Conversion cancelled');
    assert.ok(await page.isHidden('#working'), 'the progress row is gone');
    assert.ok(await page.isHidden('#take-section'));
    // The new worker took the file back: a conversion runs to its end.
    const since = await runs(page);
    await page.fill('#transpose', '1');
    await page.click('#convert');
    await settled(page, since);
    assert.match(await page.textContent('#status'), /big\.mid: done\./);
    assert.match(await page.textContent('#summary'), /notes written/);
    await view.close();
  });
});
