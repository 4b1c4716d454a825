// `cmake --install` into a fresh prefix: the files a desktop expects, each
// where the freedesktop.org conventions put it, accepted by the validators
// the desktops' own tools use, and naming each other consistently.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { readChunks, readHeader } from '../tools/support/png.mjs';
import { parseXml } from '../resources/support/xml.mjs';
import {
  applicationId,
  filesBelow,
  iconSizes,
  installedFiles,
  licenseCopyright,
  readDesktopEntry,
  sourceFolder,
  version,
} from './support/layout.mjs';

const buildFolder = process.env.TOVMERE_BUILD ?? 'build/linux';
const cmake = process.env.TOVMERE_CMAKE ?? 'cmake';

const prefix = mkdtempSync(join(tmpdir(), 'tovmere-prefix-'));
after(() => rmSync(prefix, { recursive: true, force: true }));
execFileSync(cmake, ['--install', buildFolder, '--prefix', prefix], { stdio: ['ignore', 'ignore', 'inherit'] });

const entryPath = join(prefix, 'share/applications', `${applicationId}.desktop`);
const metainfoPath = join(prefix, 'share/metainfo', `${applicationId}.metainfo.xml`);

// Runs a validator; its whole output, and whether it ended with status 0.
function validate(program, args) {
  const run = spawnSync(program, args, { encoding: 'utf8' });
  if (run.error) throw run.error;
  return { ok: run.status === 0, output: `${run.stdout}${run.stderr}` };
}

test('the prefix holds exactly the program, its entry, icons, metadata, manual page, changelog and copyright', () => {
  assert.deepEqual(filesBelow(prefix), installedFiles());
  assert.equal(statSync(join(prefix, 'bin/tovmere')).mode & 0o777, 0o755);
  for (const file of installedFiles().filter((f) => f !== 'bin/tovmere'))
    assert.equal(statSync(join(prefix, file)).mode & 0o777, 0o644, `${file} is not rw-r--r--`);
});

test('each icon is the committed artwork at the size its folder names', () => {
  for (const size of iconSizes) {
    const installed = readFileSync(join(prefix, `share/icons/hicolor/${size}x${size}/apps/${applicationId}.png`));
    assert.ok(installed.equals(readFileSync(join(sourceFolder, `host/resources/icon-${size}.png`))), `${size} px icon`);
    const { width, height } = readHeader(readChunks(installed));
    assert.deepEqual([width, height], [size, size]);
  }
});

// SingleMainWindow (desktop entry 1.5) is newer than Debian 12's
// desktop-file-validate (desktop-file-utils 0.26), which takes it for an
// unknown key: that one complaint is the validator's age, not the entry's.
const unknownToOldValidators = /^.*: error: file contains key "SingleMainWindow" in group "Desktop Entry", but keys extending the format should start with "X-"$/;

test('desktop-file-validate accepts the desktop entry without a warning', () => {
  const { output } = validate('desktop-file-validate', [entryPath]);
  const complaints = output
    .trim()
    .split('\n')
    .filter((line) => line && !unknownToOldValidators.test(line));
  assert.deepEqual(complaints, []);
});

test('appstreamcli validate accepts the metadata without an error or a warning', () => {
  const { ok, output } = validate('appstreamcli', ['validate', '--no-net', metainfoPath]);
  assert.ok(ok, output);
  assert.doesNotMatch(output, /^[EW]: /m);
});

test('the desktop entry starts the installed program under its icon and window class', () => {
  const entry = readDesktopEntry(entryPath);
  assert.equal(entry.Type, 'Application');
  assert.equal(entry.Name, 'tovmere');
  assert.match(entry.Comment, /^\S.*\S$/);
  assert.equal(entry.Exec, 'tovmere', 'Exec names the program installed in bin');
  assert.equal(entry.Terminal, 'false');
  assert.deepEqual(entry.Categories.split(';').filter(Boolean).sort(), ['Audio', 'AudioVideo']);
  assert.equal(entry.Icon, applicationId, 'Icon names the installed icons');
  // The window carries the application id as its class (the installed
  // program's window test checks it from outside).
  assert.equal(entry.StartupWMClass, applicationId);
  // One window: docks and task managers offer no "New Window" for it.
  assert.equal(entry.SingleMainWindow, 'true');
});

test('the metadata names the entry, the licenses, a content rating and this release', () => {
  const component = parseXml(readFileSync(metainfoPath, 'utf8')).root;
  const child = (name) => component.children.find((element) => element.name === name);
  const text = (name) => child(name)?.text.trim();
  assert.equal(component.attributes.find((a) => a.name === 'type')?.value, 'desktop-application');
  assert.equal(text('id'), applicationId);
  assert.equal(text('name'), 'tovmere');
  assert.equal(text('metadata_license'), 'CC0-1.0');
  assert.equal(text('project_license'), 'MIT');
  assert.match(readFileSync(join(sourceFolder, 'LICENSE'), 'utf8'), /^MIT License\n/);
  const launchable = child('launchable');
  assert.equal(launchable.attributes.find((a) => a.name === 'type')?.value, 'desktop-id');
  assert.equal(launchable.text.trim(), `${applicationId}.desktop`, 'the launchable is the installed entry');
  assert.match(child('content_rating').attributes.find((a) => a.name === 'type')?.value, /^oars-/);
  const releases = child('releases').children.map((r) => Object.fromEntries(r.attributes.map((a) => [a.name, a.value])));
  assert.equal(releases[0].version, version, 'the newest release is the project version');
  assert.match(releases[0].date, /^\d{4}-\d{2}-\d{2}$/);
  // What a user weighing the program wants to know: it makes its sound
  // itself, and needs neither a network nor an account.
  const description = child('description').children.map((p) => p.text).join(' ').replace(/\s+/g, ' ');
  for (const claim of [/synthesised on this computer/, /no network/, /no account/]) assert.match(description, claim);
});

test('the copyright is the license, whose line matches the Windows version block', () => {
  assert.ok(readFileSync(join(prefix, 'share/doc/tovmere/copyright')).equals(readFileSync(join(sourceFolder, 'LICENSE'))));
  const rc = readFileSync(join(sourceFolder, 'host/resources/tovmere.rc'), 'latin1');
  const legal = /VALUE "LegalCopyright", "([^"]*)"/.exec(rc)?.[1];
  assert.equal(licenseCopyright(), legal);
});
