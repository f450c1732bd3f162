// Builds the one self-contained veltrano.html: the styles, the scripts and the core
// inlined, so that the page opens from the disk (where ES modules are refused) and from
// any static server alike. The sources are ES modules; here their imports and exports
// are taken out and each bundle is one script.
//   node web/build_page.mjs CORE.wasm OUT.html
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const src = join(dirname(fileURLToPath(import.meta.url)), 'src');
const [wasmPath, outPath] = process.argv.slice(2);
if (!wasmPath || !outPath) {
  console.error('usage: node build_page.mjs CORE.wasm OUT.html');
  process.exit(64);
}

// The modules in order, each after those it imports.
function bundle(files) {
  return files.map((file) => {
    const text = readFileSync(join(src, file), 'utf8');
    const stripped = text
      .replace(/^import [^;]*;\n/gm, '')
      .replace(/^export (?=(const|let|function|class|async) )/gm, '');
    if (/^\s*(import|export)\b/m.test(stripped)) throw new Error(`${file}: an import or export is left`);
    return `// ${file}\n${stripped}`;
  }).join('\n');
}

const worker = bundle(['wasi.js', 'core.js', 'worker.js']);
const wasm = readFileSync(wasmPath).toString('base64');
const page = `(() => {\n'use strict';\nglobalThis.pageAssets = { wasm: ${JSON.stringify(wasm)},\n  worker: ${JSON.stringify(worker)} };\n${bundle(['roll.js', 'main.js'])}\n})();`;
const html = readFileSync(join(src, 'index.html'), 'utf8')
  .replace('/*PAGE_CSS*/', () => readFileSync(join(src, 'page.css'), 'utf8'))
  .replace('/*PAGE_SCRIPT*/', () => page.replace(/<\/(script)/gi, '<\\/$1'));
writeFileSync(outPath, html);
