// The size of tovmere.exe and what it is made of: its sections, the page
// text and resources within them, and, from the linker's map written beside
// the program, which libraries the code comes from. Goal: 200 KB (204,800
// bytes) in all. Prints only.
//
//   TOVMERE_EXE=build/windows/host/tovmere.exe node bench/exe-size.bench.mjs
import { existsSync, readFileSync } from 'node:fs';
import { readPe, readResources } from '../tests/resources/support/pe.mjs';

const exePath = process.env.TOVMERE_EXE ?? 'build/windows/host/tovmere.exe';
const mapPath = process.env.TOVMERE_EXE_MAP ?? exePath.replace(/\.exe$/, '.map');
const pagePath = process.env.TOVMERE_PAGE ?? 'build/linux/page/tovmere.html';
const goal = 200 * 1024;

if (!existsSync(exePath)) {
  console.log(`exe-size: ${exePath} does not exist; build the windows preset first`);
  process.exit(0);
}
const bytes = readFileSync(exePath);
const pe = readPe(bytes);
const resources = readResources(pe);

const kb = (n) => (typeof n === 'number' ? `${n} bytes (${(n / 1024).toFixed(1)} KB)` : n);
const column = (label, n, note = '') => console.log(`    ${label.padEnd(44)}${String(n).padStart(8)}${note ? `  ${note}` : ''}`);

// The page is one constant in read-only data: the joined page's bytes when
// they are at hand and match, else the span from its doctype to </html>.
let page = null;
const joined = existsSync(pagePath) ? readFileSync(pagePath) : null;
if (joined && bytes.indexOf(joined) >= 0) {
  page = joined.length;
} else {
  const text = bytes.toString('latin1').toLowerCase();
  const start = text.indexOf('<!doctype html>');
  const end = start < 0 ? -1 : text.indexOf('</html>', start);
  if (end >= 0) page = end + '</html>'.length + (text[end + 7] === '\n' ? 1 : 0) - start;
}
const sum = (list) => list.reduce((total, r) => total + r.data.length, 0);
const icons = sum(resources.filter((r) => r.type === 3 || r.type === 14));
const otherResources = sum(resources.filter((r) => r.type !== 3 && r.type !== 14));

// A COFF symbol table and its strings follow the sections; strip removes them.
const fileHeaderAt = bytes.readUInt32LE(0x3c) + 4;
const symbolsAt = bytes.readUInt32LE(fileHeaderAt + 8);
const symbols = symbolsAt ? bytes.length - symbolsAt : 0;

console.log(`tovmere.exe: ${kb(bytes.length)}; goal ${kb(goal)}; ratio to goal ${(bytes.length / goal).toFixed(2)}`);
console.log('  section by section (bytes in the file):');
const firstSection = Math.min(...pe.sections.map((s) => s.rawOffset || Infinity));
column('headers', firstSection);
const notes = {
  '.text': 'code',
  '.rdata': page === null ? 'read-only data' : `read-only data, of which the page text ${page}`,
  '.data': 'initialised data',
  '.pdata': 'unwind table (function ranges)',
  '.xdata': 'unwind information',
  '.idata': 'imports',
  '.rsrc': `resources: icons ${icons}, version and manifest ${otherResources}`,
  '.reloc': 'relocations',
};
for (const s of pe.sections) column(s.name, s.rawSize, notes[s.name] ?? (s.rawSize === 0 ? 'no file bytes' : ''));
const debug = pe.sections.filter((s) => s.name.startsWith('.debug') || s.name.startsWith('/')).reduce((n, s) => n + s.rawSize, 0);
if (symbols > 0) column('symbol table', symbols, 'strip removes it');
if (debug + symbols > 0)
  console.log(`  stripped it would be about ${kb(bytes.length - debug - symbols)}`);

// The linker's map lists each input section placed in each output section,
// with its size and the object or library member it came from.
function codeByOrigin(mapText) {
  const sizes = new Map();
  let output = null;
  let pendingName = null;
  for (const line of mapText.split('\n')) {
    if (/^\.\S+/.test(line)) output = line.split(/\s+/)[0];
    let match = line.match(/^ (\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)/);
    if (!match && pendingName) {
      const rest = line.match(/^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)/);
      if (rest) match = [line, pendingName, ...rest.slice(1)];
    }
    pendingName = /^ \S+$/.test(line) ? line.trim() : null;
    if (!match || output !== '.text') continue;
    const origin = match[4].replace(/.*\//, '');
    sizes.set(origin, (sizes.get(origin) ?? 0) + parseInt(match[3], 16));
  }
  return sizes;
}

const groups = [
  ['tovmere (host, view, page)', (o) => /\.(cpp|c|rc)\.obj|\.res$|^lib(host_|tovmere_|page_text)/.test(o)],
  ['C++ runtime (libstdc++)', (o) => o.startsWith('libstdc++')],
  ['threads (winpthread)', (o) => o.startsWith('libpthread') || o.startsWith('libwinpthread')],
  ['compiler runtime (libgcc)', (o) => o.startsWith('libgcc')],
  ['C runtime (MinGW, msvcrt)', () => true],
];

if (!existsSync(mapPath)) {
  console.log(`  what takes the code: no link map at ${mapPath} (MinGW builds write one)`);
} else {
  const sizes = codeByOrigin(readFileSync(mapPath, 'latin1'));
  const totals = new Map(groups.map(([name]) => [name, 0]));
  for (const [origin, size] of sizes) {
    const [name] = groups.find(([, test]) => test(origin));
    totals.set(name, totals.get(name) + size);
  }
  console.log('  what takes the code (.text by origin, from the link map):');
  for (const [name, size] of totals) column(name, size);
  console.log('  the largest single contributors:');
  [...sizes].sort((a, b) => b[1] - a[1]).slice(0, 10).forEach(([origin, size]) => column(origin, size));
}
