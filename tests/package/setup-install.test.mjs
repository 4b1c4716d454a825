// The setup program's whole round trip under Wine, in a fresh prefix: a
// silent install as an administrator's script runs it, the installed program
// started as its shortcut starts it, and the silent uninstall that Settings >
// Apps runs. Run inside a session of cmake/wine-run.sh with an X display.
// With TOVMERE_SIGNING_CERTIFICATE, the setup is a signed one, and what it
// installs must verify against that certificate.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { verifySignature } from './support/authenticode.mjs';
import { filesBelow, sourceFolder, version } from './support/layout.mjs';
import { readShellLink } from './support/shell-link.mjs';
import {
  currentUserHive, everythingBelow, installStandinRuntime, registryValues, startWine, unixPath, userFolders,
  waitFor, windowsPath, wine,
} from './support/wine.mjs';

const setup = process.env.TOVMERE_SETUP;
const builtProgram = process.env.TOVMERE_EXE;
const folders = userFolders();
const installFolder = `${folders.programs}\\tovmere`;
const shortcut = `${folders.startMenuPrograms}\\tovmere.lnk`;
const uninstallKey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tovmere';
const viewData = `${folders.localAppData}\\tovmere`;

const work = mkdtempSync(join(tmpdir(), 'tovmere-setup-'));
after(() => rmSync(work, { recursive: true, force: true }));

// The user's files and registry before anything was installed.
const profileBefore = everythingBelow(unixPath(folders.profile));
const hiveBefore = currentUserHive();

const text = (value) => ({ type: 'REG_SZ', value });
const number = (value) => ({ type: 'REG_DWORD', value });

test('a silent install (/S) exits with status 0', () => {
  assert.equal(wine([setup, '/S']).status, 0);
});

test('it puts exactly tovmere.exe and LICENSE, as built, and its uninstaller into %LocalAppData%\\Programs\\tovmere', () => {
  assert.deepEqual(filesBelow(process.env.TOVMERE_SETUP_STAGED), ['LICENSE', 'tovmere.exe'],
    'the install rules give the setup files its script does not name (cmake/nsis/NSIS.template.in)');
  const folder = unixPath(installFolder);
  assert.deepEqual(filesBelow(folder), ['LICENSE', 'Uninstall.exe', 'tovmere.exe']);
  assert.ok(readFileSync(join(folder, 'tovmere.exe')).equals(readFileSync(builtProgram)), 'tovmere.exe differs from the built program');
  assert.ok(readFileSync(join(folder, 'LICENSE')).equals(readFileSync(join(sourceFolder, 'LICENSE'))), 'LICENSE differs');
});

const signingCertificate = process.env.TOVMERE_SIGNING_CERTIFICATE;
if (signingCertificate) {
  test('the installed tovmere.exe and the uninstaller the setup wrote verify against the publisher\'s certificate', () => {
    for (const name of ['tovmere.exe', 'Uninstall.exe']) {
      const { verified, output } = verifySignature(join(unixPath(installFolder), name), signingCertificate);
      assert.ok(verified, `${name} does not verify:\n${output}`);
    }
  });
}

test('one Start menu shortcut "tovmere" for the current user, to the installed program, started in its folder', () => {
  const links = filesBelow(unixPath(folders.startMenuPrograms)).filter((name) => name.endsWith('.lnk'));
  assert.deepEqual(links, ['tovmere.lnk']);
  const link = readShellLink(readFileSync(unixPath(shortcut)));
  assert.equal(link.target, `${installFolder}\\tovmere.exe`);
  assert.equal(link.workingDir, installFolder);
  assert.equal(link.arguments ?? '', '', 'the shortcut passes arguments');
});

test("an entry in Apps under the current user's uninstall key, with exactly these values", () => {
  const installed = unixPath(installFolder);
  const bytes = filesBelow(installed).reduce((sum, name) => sum + statSync(join(installed, name)).size, 0);
  const uninstaller = `${installFolder}\\Uninstall.exe`;
  assert.deepEqual(registryValues(`HKCU\\${uninstallKey}`), {
    DisplayName: text('tovmere'),
    DisplayVersion: text(version),
    Publisher: text('Tovmere'),
    DisplayIcon: text(`${installFolder}\\tovmere.exe`),
    UninstallString: text(`"${uninstaller}"`),
    QuietUninstallString: text(`"${uninstaller}" /S`),
    InstallLocation: text(installFolder),
    EstimatedSize: number(Math.ceil(bytes / 1024)),
    NoModify: number(1),
    NoRepair: number(1),
  });
  assert.equal(registryValues(`HKLM\\${uninstallKey}`), null, 'the setup wrote to the machine');
});

test('the installed program, started as its shortcut starts it, finds the runtime and loads the page byte for byte', async () => {
  installStandinRuntime({ library: process.env.TOVMERE_STANDIN, parent: join(work, 'runtime'), version: '120.0.2210.91', root: 'HKLM' });
  const log = join(work, 'standin.log');
  const navigated = join(work, 'navigated.utf16');
  const link = readShellLink(readFileSync(unixPath(shortcut)));
  const program = startWine([link.target], {
    cwd: unixPath(link.workingDir),
    env: { TOVMERE_STANDIN_LOG: windowsPath(log), TOVMERE_STANDIN_PAGE: windowsPath(navigated) },
  });
  try {
    await waitFor('the page handed to the view', 90, () =>
      existsSync(log) && /^NavigateToString/m.test(readFileSync(log, 'utf8')) ? true : undefined);
    const page = Buffer.from(readFileSync(navigated).toString('utf16le'), 'utf8');
    assert.ok(page.equals(readFileSync(process.env.TOVMERE_PAGE)), 'the page the view got differs from the joined page');
    assert.equal(wine([process.env.TOVMERE_PROBE, 'close']).status, 0, 'the probe found no window to close');
    assert.equal(await program.ended(60), 0, 'exit status after closing the window');
  } finally {
    program.kill('SIGKILL');
  }
});

test('the silent uninstall that Apps runs exits with status 0 and removes all the setup put there, and the view data', async () => {
  // What the WebView2 Runtime keeps for tovmere, as after a real run.
  const profile = join(unixPath(viewData), 'WebView2', 'EBWebView', 'Default');
  mkdirSync(profile, { recursive: true });
  writeFileSync(join(profile, 'Preferences'), '{}');

  const command = registryValues(`HKCU\\${uninstallKey}`).QuietUninstallString.value;
  const [, uninstaller, options] = /^"([^"]+)" (.*)$/.exec(command);
  assert.equal(wine([uninstaller, ...options.split(' ')]).status, 0);
  // The uninstaller hands its work to a copy of itself in the temporary
  // folder, which can remove the original, and ends at once.
  await waitFor('the uninstaller to be done', 60, () =>
    [installFolder, shortcut, viewData].every((path) => !existsSync(unixPath(path))) &&
    registryValues(`HKCU\\${uninstallKey}`) === null ? true : undefined);
});

// Left over are only things Windows shares between programs and that the
// setup may or may not have made (the per-user programs folder and the
// uninstall key's parent), and the copy the uninstaller ran from, which
// NSIS leaves in the temporary folder (the next NSIS uninstaller removes it).
test("afterwards the user's files and registry are as before but for shared folders and the uninstaller's own copy", () => {
  const added = everythingBelow(unixPath(folders.profile)).filter((path) => !profileBefore.includes(path));
  const temp = folders.temp.slice(folders.profile.length + 1).replaceAll('\\', '/');
  const unexpected = added.filter((path) =>
    path !== 'AppData/Local/Programs' && !new RegExp(`^${temp}/~nsu[0-9A-F]+\\.tmp(/Un\\.exe)?$`).test(path));
  assert.deepEqual(unexpected, [], 'files left behind');
  const missing = profileBefore.filter((path) => !existsSync(join(unixPath(folders.profile), path)));
  assert.deepEqual(missing, [], 'files removed that were there before');

  // Wine keeps its own settings of the session under Software\Wine.
  const hiveAfter = currentUserHive();
  const changedKeys = [...new Set([...hiveBefore.keys(), ...hiveAfter.keys()])].filter(
    (key) => !key.startsWith('HKEY_CURRENT_USER\\Software\\Wine\\') &&
      JSON.stringify(hiveBefore.get(key)) !== JSON.stringify(hiveAfter.get(key)));
  const uninstallParent = 'HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall';
  assert.deepEqual(
    changedKeys.filter((key) => !(key === uninstallParent && hiveAfter.get(key).length === 0)), [],
    'registry keys changed');
});
