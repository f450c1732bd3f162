// The web page in Chromium on one large file: the time from choosing the file to the
// conversion's end, the page's status and failure text, and the peak resident memory of
// the browser's processes (sampled every 100 ms). Prints one line of JSON.
//   node bench/web_big.mjs PAGE.html FILE.mid
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = await import(pathToFileURL(join(repo, 'web/test/node_modules/playwright-core/index.mjs')).href);
const [pagePath, midi] = process.argv.slice(2);

// The resident bytes of every process under this one: the browser and its helpers.
function treeBytes() {
  const parent = new Map();
  const rss = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(name), Number(fields[1]));
      rss.set(Number(name), Number(fields[21]) * 4096);
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  for (const [pid, bytes] of rss) {
    for (let p = parent.get(pid); p; p = parent.get(p)) {
      if (p === process.pid) {
        total += bytes;
        break;
      }
    }
  }
  return total;
}

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
const page = await (await browser.newContext({ bypassCSP: true })).newPage();
await page.goto(pathToFileURL(resolve(pagePath)).href);
await page.waitForSelector('body[data-ready=true]');
let peak = treeBytes();
const sampler = setInterval(() => { peak = Math.max(peak, treeBytes()); }, 100);
const start = Date.now();
await page.setInputFiles('#file', midi);
await page.waitForFunction(() => Number(document.body.dataset.runs || 0) > 0 && document.body.dataset.busy === 'false' ||
  document.title === 'Veltrano' && !document.getElementById('failure').hidden, null, { timeout: 900000, polling: 100 });
const seconds = (Date.now() - start) / 1000;
clearInterval(sampler);
console.log(JSON.stringify({
  seconds, peak_mib: Math.round(peak / 2 ** 20),
  status: await page.textContent('#status'), failure: await page.textContent('#failure'),
}));
await browser.close();
