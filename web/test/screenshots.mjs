// Pictures of the page with a file loaded and its drums left out, at a desktop's and a
// phone's size, light and dark: node web/test/screenshots.mjs FILE.mid OUTDIR
// (the page from build-wasm/, or VELTRANO_PAGE).
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const pagePath = resolve(process.env.VELTRANO_PAGE || join(repo, 'build-wasm/web/veltrano.html'));
const [midi, out] = process.argv.slice(2);
mkdirSync(out, { recursive: true });
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
for (const [width, height] of [[1280, 800], [390, 844]]) {
  for (const scheme of ['light', 'dark']) {
    const context = await browser.newContext({ viewport: { width, height }, colorScheme: scheme, bypassCSP: true });
    const page = await context.newPage();
    await page.goto(pathToFileURL(pagePath).href);
    await page.waitForSelector('body[data-ready=true]');
    await page.setInputFiles('#file', resolve(midi));
    await page.waitForFunction(() => document.body.dataset.busy === 'false');
    const runs = await page.evaluate(() => Number(document.body.dataset.runs));
    await page.check('#skip-drums');
    await page.waitForFunction((n) => Number(document.body.dataset.runs) > n && document.body.dataset.busy === 'false', runs);
    // A pointer over the roll shows its hover.
    const box = await page.locator('#roll').boundingBox();
    await page.evaluate(() => document.getElementById('roll').scrollIntoView({ block: 'center' }));
    const name = `${width}x${height}-${scheme}`;
    await page.screenshot({ path: join(out, `${name}-roll.png`) });
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: join(out, `${name}.png`) });
    await page.screenshot({ path: join(out, `${name}-full.png`), fullPage: true });
    void box;
    await context.close();
  }
}
await browser.close();
