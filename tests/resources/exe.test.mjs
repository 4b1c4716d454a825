// tovmere.exe as built: header, imports and resources, read byte for byte.
// Each check also meets a copy of the program with one thing broken, to show
// it can tell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { checkCarriesCommittedFiles, checks, load } from './exe-checks.mjs';
import { importedDlls } from './support/pe.mjs';

const exePath = process.env.TOVMERE_EXE ?? 'build/windows/host/tovmere.exe';
const resourcesFolder = process.env.TOVMERE_RESOURCES ?? 'host/resources';
const original = readFileSync(exePath);
const exe = load(original);

for (const [name, check] of Object.entries(checks)) test(name, () => check(exe));

test('the program carries the committed icons and manifest', () => checkCarriesCommittedFiles(exe, resourcesFolder));

// Breaks one thing in a copy of the file: (bytes, exe) => void, where exe is
// the copy read before the change, so its resource data can be edited in place.
const replaceIn = (data, from, to) => {
  const at = data.indexOf(from);
  assert.ok(at >= 0, `tamper: ${JSON.stringify(from.toString())} not found`);
  to.copy(data, at);
};
const ascii = (s) => Buffer.from(s, 'latin1');
const utf16 = (s) => Buffer.from(s, 'utf16le');
const resourceData = (copy, type, id) => copy.resources.find((r) => r.type === type && r.id === id).data;

const tampered = [
  ['header', 'a time stamp', (bytes) => bytes.writeUInt32LE(1, bytes.readUInt32LE(0x3c) + 8)],
  ['header', 'no NX compatibility', (bytes) => {
    const at = bytes.readUInt32LE(0x3c) + 24 + 70;
    bytes.writeUInt16LE(bytes.readUInt16LE(at) & ~0x0100, at);
  }],
  ['header', 'the console subsystem', (bytes) => bytes.writeUInt16LE(3, bytes.readUInt32LE(0x3c) + 24 + 68)],
  ['imports', 'a MinGW runtime DLL', (bytes, copy) => {
    // KERNEL32.dll becomes libgcc32.dll, and so on.
    const first = importedDlls(copy.pe)[0];
    ascii('libgcc').copy(bytes, bytes.indexOf(ascii(`${first}\0`)));
  }],
  ['resource directory', 'the manifest in a neutral language', (bytes, copy) => {
    copy.resources.find((r) => r.type === 24).language = 0;
  }, true],
  ['resource directory', 'an extra bitmap', (bytes, copy) => {
    copy.resources.push({ type: 2, id: 1, language: 0x0409, data: Buffer.alloc(0) });
  }, true],
  ['icon group', 'icon ids swapped', (bytes, copy) => {
    const group = resourceData(copy, 14, 1);
    group.writeUInt16LE(3, 6 + 14 + 12);
    group.writeUInt16LE(2, 6 + 28 + 12);
  }],
  ['icon group', 'the 256 px entry sized 255', (bytes, copy) => {
    const group = resourceData(copy, 14, 1);
    group[6] = 255;
    group[7] = 255;
  }],
  ['icons', 'a text chunk instead of the end', (bytes, copy) => replaceIn(resourceData(copy, 3, 5), ascii('IEND'), ascii('tEXt'))],
  ['version block', 'another company', (bytes, copy) => replaceIn(resourceData(copy, 16, 1), utf16('Tovmere\0'), utf16('Tovmerf\0'))],
  ['version block', 'a debug build flag', (bytes, copy) => {
    const data = resourceData(copy, 16, 1);
    data.writeUInt32LE(1, data.indexOf(Buffer.from([0xbd, 0x04, 0xef, 0xfe])) + 28);
  }],
  ['version block', 'another translation', (bytes, copy) => replaceIn(resourceData(copy, 16, 1), Buffer.from([0x09, 0x04, 0xb0, 0x04]), Buffer.from([0x09, 0x04, 0xe4, 0x04]))],
  ['manifest', 'elevation asked for', (bytes, copy) => replaceIn(resourceData(copy, 24, 1), ascii('"asInvoker"'), ascii('"highestAv"'))],
  ['manifest', 'trustInfo in another namespace', (bytes, copy) => replaceIn(resourceData(copy, 24, 1), ascii('<trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"'), ascii('<trustInfo xmlns="urn:schemas-microsoft-com:asm.v2"'))],
  ['manifest', 'attributes in another order', (bytes, copy) => replaceIn(resourceData(copy, 24, 1), ascii('level="asInvoker" uiAccess="false"'), ascii('uiAccess="false" level="asInvoker"'))],
];

test('every check rejects a copy of the program with one thing broken', () => {
  for (const [area, what, tamper, editsParsedCopy] of tampered) {
    const names = Object.keys(checks).filter((name) => name.startsWith(area));
    assert.equal(names.length, 1, `no single check for ${area}`);
    const bytes = Buffer.from(original);
    const copy = load(bytes);
    tamper(bytes, copy);
    // Byte edits are read afresh; edits of the parsed lists are checked as they stand.
    const subject = editsParsedCopy ? copy : load(bytes);
    assert.throws(() => checks[names[0]](subject), assert.AssertionError, `${area} passed with ${what}`);
  }
});
