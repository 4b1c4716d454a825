// The setup's finish page asks for the WebView2 Runtime when tovmere.exe
// would not find it: the setup's lookup, built on its own from the setup's
// include file, against a table of what the registry and the disk may hold.
// Under Wine, in a fresh prefix.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { installStandinRuntime, windowsPath, wine } from './support/wine.mjs';

const clientState = 'Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
const library = process.env.TOVMERE_STANDIN;
const work = mkdtempSync(join(tmpdir(), 'tovmere-lookup-'));
after(() => rmSync(work, { recursive: true, force: true }));

// The lookup, as the setup carries it.
const lookup = join(work, 'runtime-lookup.exe');
execFileSync(process.env.TOVMERE_MAKENSIS ?? 'makensis', [
  '-V2',
  `-DOUT_FILE=${lookup}`,
  `-DTOVMERE_OLDEST_RUNTIME=${process.env.TOVMERE_OLDEST_RUNTIME}`,
  `-X!addincludedir "${process.env.TOVMERE_NSIS_INCLUDE ?? 'cmake/nsis'}"`,
  fileURLToPath(new URL('runtime-lookup.nsi', import.meta.url)),
], { stdio: ['ignore', 'ignore', 'inherit'] });

// Registrations: a stand-in runtime of that version for the machine (HKLM,
// the 32-bit view its installer writes) or the user (HKCU), as
// tests/windows/standin-runtime.sh installs it; or a value made by `folder`
// from the case's own folder, written as it is into the given view.
const machine = (version) => ({ root: 'HKLM', version });
const user = (version) => ({ root: 'HKCU', version });
const raw = (root, folder, view = []) => ({ root, folder, view });

// A runtime folder of that version with the client library as a file, as a
// folder, or missing; its Windows path.
function runtimeFolder(parent, version, library = 'file') {
  const x64 = join(parent, version, 'EBWebView', 'x64');
  mkdirSync(library === 'folder' ? join(x64, 'EmbeddedBrowserWebView.dll') : x64, { recursive: true });
  if (library === 'file') copyFileSync(process.env.TOVMERE_STANDIN, join(x64, 'EmbeddedBrowserWebView.dll'));
  return windowsPath(join(parent, version));
}

// Registers, runs the lookup, and removes the registrations again.
let caseNumber = 0;
function found(registrations) {
  const parent = join(work, `case-${++caseNumber}`);
  for (const registration of registrations) {
    if (registration.version !== undefined) {
      installStandinRuntime({ library, parent, version: registration.version, root: registration.root });
    } else {
      const added = wine(['reg', 'add', `${registration.root}\\${clientState}`, '/v', 'EBWebView',
        '/d', registration.folder(parent), '/f', ...registration.view]);
      assert.equal(added.status, 0, 'reg add failed');
    }
  }
  const status = wine([lookup]).status;
  for (const { root, view = ['/reg:32'] } of registrations) {
    wine(['reg', 'delete', `${root}\\${clientState}`, '/f', ...view]);
  }
  assert.ok(status === 10 || status === 20, `the lookup ended with status ${status}`);
  return status === 10;
}

test('the oldest runtime version the setup accepts is the one tovmere.exe accepts', () => {
  assert.equal(process.env.TOVMERE_OLDEST_RUNTIME, '86.0.616.0');
});

test('a runtime registered for the machine or the user is found; none, or one in the 64-bit view only, is not', () => {
  assert.equal(found([]), false, 'nothing registered');
  assert.equal(found([machine('120.0.2210.91')]), true, 'for the machine');
  assert.equal(found([user('120.0.2210.91')]), true, 'for the user');
  const fine = (parent) => runtimeFolder(parent, '120.0.2210.91');
  assert.equal(found([raw('HKLM', fine, ['/reg:64'])]), false, 'for the machine in the 64-bit view');
});

test('the folder name is the version: four numbers, compared number by number with 86.0.616.0', () => {
  const table = [
    ['86.0.616.0', true],
    ['86.0.615.99', false],
    ['85.0.564.40', false],
    ['86.1.0.0', true],
    ['100.0.0.0', true],
    ['0086.0.0616.00', true],
    ['4294967296.0.0.0', true],
    ['120.0.2210', false],
    ['120.0.2210.91.1', false],
    ['120.0.x.91', false],
    ['120..2210.91', false],
    ['120.0.2210.91.', false],
    ['+120.0.2210.91', false],
  ];
  for (const [version, expected] of table) {
    assert.equal(found([machine(version)]), expected, `runtime folder ${version}`);
  }
});

test('the folder must hold the client library as a file; a trailing separator names the same folder', () => {
  const withoutLibrary = (parent) => runtimeFolder(parent, '120.0.2210.91', 'none');
  const libraryAsFolder = (parent) => runtimeFolder(parent, '120.0.2210.91', 'folder');
  const withTrailingSeparator = (parent) => `${runtimeFolder(parent, '120.0.2210.91')}\\`;
  assert.equal(found([raw('HKCU', withoutLibrary)]), false, 'no client library');
  assert.equal(found([raw('HKCU', libraryAsFolder)]), false, 'a folder named like the client library');
  assert.equal(found([raw('HKCU', withTrailingSeparator)]), true, 'a trailing backslash');
});

test("the user's runtime counts when the machine's does not", () => {
  assert.equal(found([machine('85.0.564.40'), user('120.0.2210.91')]), true, 'too old for the machine');
  const machineWithoutLibrary = (parent) => runtimeFolder(join(parent, 'machine'), '120.0.2210.91', 'none');
  assert.equal(found([raw('HKLM', machineWithoutLibrary, ['/reg:32']), user('120.0.2210.91')]), true,
    'no client library for the machine');
});
