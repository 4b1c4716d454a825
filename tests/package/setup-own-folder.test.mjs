// A folder of the user's own chosen with /D=, which already holds other
// files, under Wine in a fresh prefix: the uninstaller removes what the setup
// put there and nothing else, and keeps the folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { everythingBelow, registryValues, unixPath, wine } from './support/wine.mjs';

const folder = 'C:\\Tools';
const entry = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tovmere';
const theirs = { 'notes.txt': 'mine\n', 'scripts/run.cmd': '@echo off\n', 'license.txt': 'another program\n' };
const theirFiles = ['license.txt', 'notes.txt', 'scripts', 'scripts/run.cmd'];

for (const [path, text] of Object.entries(theirs)) {
  mkdirSync(join(unixPath(folder), path, '..'), { recursive: true });
  writeFileSync(join(unixPath(folder), path), text);
}

test('a silent install into it exits 0 and adds the program, its license and the uninstaller', () => {
  assert.equal(wine([process.env.TOVMERE_SETUP, '/S', `/D=${folder}`]).status, 0);
  assert.deepEqual(everythingBelow(unixPath(folder)), ['LICENSE', 'Uninstall.exe', ...theirFiles, 'tovmere.exe'].sort());
});

// Run in place (_?=), the uninstaller does its work itself and its exit
// status tells how that went; it cannot remove its own file while it runs.
test('the uninstaller, run in place, exits 0 and leaves every other file and the folder', () => {
  assert.equal(wine([join(unixPath(folder), 'Uninstall.exe'), '/S', `_?=${folder}`]).status, 0);
  assert.deepEqual(everythingBelow(unixPath(folder)), ['Uninstall.exe', ...theirFiles].sort());
  for (const [path, text] of Object.entries(theirs)) {
    assert.equal(readFileSync(join(unixPath(folder), path), 'utf8'), text, `${path} changed`);
  }
  assert.equal(registryValues(entry), null, 'the entry in Apps is still there');
});
