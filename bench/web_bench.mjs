// The web page in Chromium on a bench file: the time from opening the page to ready,
// and the worker's conversion and sort (the page's own measure "veltrano-convert"),
// the first in a fresh page and a second one after it (the browser compiles the hot
// code better once it has run); medians of RUNS pages; and on TYPICAL.mid the time from
// a change of the choice to the roll drawn anew. Prints "ready_ms first_ms second_ms redraw_ms".
//   node bench/web_bench.mjs PAGE.html FILE.mid RUNS [TYPICAL.mid]
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = await import(pathToFileURL(join(repo, 'web/test/node_modules/playwright-core/index.mjs')).href);
const [page_path, midi, runs_text, typical] = process.argv.slice(2);
const runs = Number(runs_text || 5);

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
const ready = [];
const converts = [];
const seconds = [];
for (let i = 0; i < runs; i++) {
  const context = await browser.newContext({ bypassCSP: true });
  const page = await context.newPage();
  await page.goto(pathToFileURL(resolve(page_path)).href);
  await page.waitForSelector('body[data-ready=true]');
  // From the navigation's start, as the browser counts it.
  ready.push(await page.evaluate(() => performance.getEntriesByName('veltrano-ready')[0].startTime));
  await page.setInputFiles('#file', midi);
  await page.waitForFunction(() => document.body.dataset.busy === 'false', null, { timeout: 120000 });
  converts.push(await page.evaluate(() => performance.getEntriesByName('veltrano-convert')[0].duration));
  await page.click('#convert');
  await page.waitForFunction(() => performance.getEntriesByName('veltrano-convert').length === 2 &&
    document.body.dataset.busy === 'false', null, { timeout: 120000 });
  seconds.push(await page.evaluate(() => performance.getEntriesByName('veltrano-convert')[1].duration));
  await context.close();
}
// A change of the choice on a typical song: from the change to the roll drawn anew.
const redraws = [];
if (typical) {
  const context = await browser.newContext({ bypassCSP: true });
  const page = await context.newPage();
  await page.goto(pathToFileURL(resolve(page_path)).href);
  await page.waitForSelector('body[data-ready=true]');
  await page.setInputFiles('#file', typical);
  await page.waitForFunction(() => document.body.dataset.busy === 'false', null, { timeout: 60000 });
  for (let i = 0; i < runs * 2; i++) {
    const since = await page.evaluate(() => Number(document.body.dataset.runs));
    await page.click('#top-voice');
    await page.waitForFunction((n) => Number(document.body.dataset.runs) > n && document.body.dataset.busy === 'false', since);
    redraws.push(await page.evaluate(() => performance.getEntriesByName('veltrano-redraw').at(-1).duration));
  }
  await context.close();
}
await browser.close();
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log(`${median(ready).toFixed(1)} ${median(converts).toFixed(1)} ${median(seconds).toFixed(1)} ${redraws.length ? median(redraws).toFixed(1) : '-'}`);
