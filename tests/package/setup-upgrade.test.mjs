// Installing over an earlier build, silently, under Wine in a fresh prefix:
// the later setup goes where the earlier one went and replaces it in place,
// leaving one entry in Apps and one Start menu shortcut.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { filesBelow, version } from './support/layout.mjs';
import { readShellLink } from './support/shell-link.mjs';
import { everythingBelow, registrySubkeys, registryValues, unixPath, userFolders, wine } from './support/wine.mjs';

const olderVersion = process.env.TOVMERE_OLDER_VERSION;
const folders = userFolders();
const uninstallKeys = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall';
const entry = `${uninstallKeys}\\tovmere`;
// Not the default folder, so that an install beside the earlier one shows.
const chosenFolder = 'C:\\Apps\\tovmere';

test('the earlier build installs silently into a folder chosen with /D=', () => {
  assert.equal(wine([process.env.TOVMERE_OLDER_SETUP, '/S', `/D=${chosenFolder}`]).status, 0);
  const values = registryValues(entry);
  assert.equal(values?.DisplayVersion.value, olderVersion);
  assert.equal(values.InstallLocation.value, chosenFolder);
  // A value of the entry this build does not write, as an earlier build may have.
  assert.equal(wine(['reg', 'add', entry, '/v', 'URLInfoAbout', '/d', 'https://tovmere.org/', '/f']).status, 0);
});

test('this build, installed silently over it, exits 0 and replaces it in its folder', () => {
  assert.equal(wine([process.env.TOVMERE_SETUP, '/S']).status, 0);
  const folder = unixPath(chosenFolder);
  assert.deepEqual(filesBelow(folder), ['LICENSE', 'Uninstall.exe', 'tovmere.exe']);
  assert.ok(readFileSync(join(folder, 'tovmere.exe')).equals(readFileSync(process.env.TOVMERE_EXE)));
  assert.ok(!existsSync(unixPath(`${folders.programs}\\tovmere`)), 'a second copy went into the default folder');
});

test("one entry in Apps: this build's, with its values only", () => {
  const ours = registrySubkeys(uninstallKeys).filter(
    (key) => registryValues(`${uninstallKeys}\\${key}`)?.DisplayName?.value === 'tovmere');
  assert.deepEqual(ours, ['tovmere']);
  const values = registryValues(entry);
  assert.equal(values.DisplayVersion.value, version);
  assert.equal(values.InstallLocation.value, chosenFolder);
  assert.deepEqual(Object.keys(values).sort(), [
    'DisplayIcon', 'DisplayName', 'DisplayVersion', 'EstimatedSize', 'InstallLocation', 'NoModify', 'NoRepair',
    'Publisher', 'QuietUninstallString', 'UninstallString',
  ]);
});

test('one Start menu shortcut, to the program in that folder', () => {
  const links = everythingBelow(unixPath(folders.startMenuPrograms)).filter((path) => path.endsWith('.lnk'));
  assert.deepEqual(links, ['tovmere.lnk']);
  const link = readShellLink(readFileSync(unixPath(`${folders.startMenuPrograms}\\tovmere.lnk`)));
  assert.equal(link.target, `${chosenFolder}\\tovmere.exe`);
});
