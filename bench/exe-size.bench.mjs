// The size of tovmere.exe and what it is made of: code, the page text, the
// icons and the rest. Goal: 300 KB (307,200 bytes) in all. Prints only.
//
//   TOVMERE_EXE=build/windows/host/tovmere.exe node bench/exe-size.bench.mjs
import { existsSync, readFileSync } from 'node:fs';
import { readPe, readResources } from '../tests/resources/support/pe.mjs';

const exePath = process.env.TOVMERE_EXE ?? 'build/windows/host/tovmere.exe';
const pagePath = process.env.TOVMERE_PAGE ?? 'build/linux/page/tovmere.html';
const goal = 300 * 1024;

if (!existsSync(exePath)) {
  console.log(`exe-size: ${exePath} does not exist; build the windows preset first`);
  process.exit(0);
}
const bytes = readFileSync(exePath);
const pe = readPe(bytes);
const resources = readResources(pe);

const sectionBytes = (predicate) =>
  pe.sections.filter((s) => predicate(s.name)).reduce((sum, s) => sum + s.rawSize, 0);
const code = sectionBytes((name) => name === '.text');
const debug = sectionBytes((name) => name.startsWith('.debug') || name.startsWith('/'));
const sum = (list) => list.reduce((total, r) => total + r.data.length, 0);
const icons = sum(resources.filter((r) => r.type === 3 || r.type === 14));
const otherResources = sum(resources.filter((r) => r.type !== 3 && r.type !== 14));

// The page is one constant in read-only data: the joined page's bytes when
// they are at hand and match, else the span from its doctype to </html>.
let page = 'not found';
const joined = existsSync(pagePath) ? readFileSync(pagePath) : null;
if (joined && bytes.indexOf(joined) >= 0) {
  page = joined.length;
} else {
  const text = bytes.toString('latin1').toLowerCase();
  const start = text.indexOf('<!doctype html>');
  const end = start < 0 ? -1 : text.indexOf('</html>', start);
  if (end >= 0) page = end + '</html>'.length + (text[end + 7] === '\n' ? 1 : 0) - start;
}

// A COFF symbol table and its strings follow the sections; strip removes them.
const fileHeaderAt = bytes.readUInt32LE(0x3c) + 4;
const symbolsAt = bytes.readUInt32LE(fileHeaderAt + 8);
const symbols = symbolsAt ? bytes.length - symbolsAt : 0;

const kb = (n) => (typeof n === 'number' ? `${n} bytes (${(n / 1024).toFixed(1)} KB)` : n);
console.log(`tovmere.exe:            ${kb(bytes.length)}; goal ${kb(goal)}; ratio to goal ${(bytes.length / goal).toFixed(2)}`);
console.log(`  code (.text):         ${kb(code)}`);
console.log(`  page text:            ${kb(page)}`);
console.log(`  icons (5 + group):    ${kb(icons)}`);
console.log(`  version + manifest:   ${kb(otherResources)}`);
console.log(`  debug sections:       ${kb(debug)}`);
console.log(`  symbol table:         ${kb(symbols)}`);
if (debug + symbols > 0)
  console.log(`  stripped it would be about ${kb(bytes.length - debug - symbols)}; ratio to goal ${((bytes.length - debug - symbols) / goal).toFixed(2)}`);
console.log('  sections:             ' + pe.sections.map((s) => `${s.name} ${s.rawSize}`).join(', '));
