// The Windows setup program as a file, made by cpack as the package step
// makes it: a 64-bit program that never asks for elevation, showing
// tovmere's icon and a version block with the project's version. Read with
// the PE readers of the resource tests, on the build machine.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { readIconGroup, readPe, readResources } from '../resources/support/pe.mjs';
import { readFixedFileInfo, readVersionInfo } from '../resources/support/version.mjs';
import { readIco } from '../tools/support/ico.mjs';
import { licenseCopyright, version } from './support/layout.mjs';

const RT_ICON = 3;
const RT_GROUP_ICON = 14;
const RT_VERSION = 16;
const RT_MANIFEST = 24;

const setupPath = process.env.TOVMERE_SETUP ?? `build/windows/tests/package/setup/current/tovmere-${version}-setup.exe`;
const iconPath = process.env.TOVMERE_ICON ?? 'host/resources/tovmere.ico';
const pe = readPe(readFileSync(setupPath));
const resources = readResources(pe);
const ofType = (type) => resources.filter((r) => r.type === type);

test('the package step names it tovmere-<version>-setup.exe', () => {
  assert.equal(basename(setupPath), `tovmere-${version}-setup.exe`);
});

test('a 64-bit Windows program with a window, which runs with the rights of whoever starts it', () => {
  assert.equal(pe.header.machine, 0x8664, 'not an x86-64 program: a 64-bit-only Windows (or Wine) cannot start it');
  assert.equal(pe.header.magic, 0x20b, 'not a PE32+ image');
  assert.equal(pe.header.subsystem, 2, 'not a GUI program');
  const manifests = ofType(RT_MANIFEST);
  assert.equal(manifests.length, 1, 'one manifest');
  const levels = [...manifests[0].data.toString('utf8').matchAll(/requestedExecutionLevel level="([^"]*)"/g)];
  assert.deepEqual(levels.map((m) => m[1]), ['asInvoker'], 'the setup would ask for elevation');
});

test("shows tovmere's icon: one icon group of the images in tovmere.ico, every size", () => {
  const groups = ofType(RT_GROUP_ICON);
  assert.equal(groups.length, 1, 'icon groups');
  const group = readIconGroup(groups[0].data);
  const ico = readIco(readFileSync(iconPath));
  const sides = (entries) => entries.map((e) => [e.width, e.height, e.bitCount]);
  assert.deepEqual(sides(group.entries), sides(ico.entries), 'the sizes of the icon group');
  group.entries.forEach((entry, i) => {
    const image = ofType(RT_ICON).find((r) => r.id === entry.id);
    assert.ok(image?.data.equals(ico.entries[i].image), `icon image ${i + 1} is not the one in tovmere.ico`);
  });
});

test("a version block with the project's version, the setup's name and tovmere's copyright", () => {
  const blocks = ofType(RT_VERSION);
  assert.equal(blocks.length, 1, 'version blocks');
  const root = readVersionInfo(blocks[0].data);
  const fixed = readFixedFileInfo(root.value);
  const fourPart = [...version.split('.'), '0', '0', '0'].slice(0, 4).join('.');
  assert.deepEqual([fixed.fileVersion, fixed.productVersion], [fourPart, fourPart]);
  const table = root.children.find((c) => c.key === 'StringFileInfo').children[0];
  const strings = Object.fromEntries(
    table.children.map((entry) => [entry.key, entry.value.toString('utf16le').replace(/\0+$/, '')]),
  );
  assert.deepEqual(strings, {
    CompanyName: 'Tovmere',
    FileDescription: 'tovmere setup',
    FileVersion: version,
    LegalCopyright: licenseCopyright(),
    OriginalFilename: `tovmere-${version}-setup.exe`,
    ProductName: 'tovmere',
    ProductVersion: version,
  });
});
