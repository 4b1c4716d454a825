// The setup's pages, clicked through as a user does, under Wine with an X
// display, in a fresh prefix: licence, folder, progress (which moves on by
// itself) and finish with "Start tovmere". Without the WebView2 Runtime the
// finish page says that tovmere needs it and where it comes from; with it,
// Finish starts the installed program. Then the uninstaller's pages, as
// Uninstall in Settings > Apps opens them.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sourceFolder } from './support/layout.mjs';
import {
  installStandinRuntime, registryValues, startWine, unixPath, userFolders, waitFor, windowsPath, wine,
} from './support/wine.mjs';

const installFolder = `${userFolders().programs}\\tovmere`;
const work = mkdtempSync(join(tmpdir(), 'tovmere-pages-'));
after(() => rmSync(work, { recursive: true, force: true }));

// The page after the command, one "<kind> <text>" line per control (setup_pages.cpp).
function pages(...command) {
  return windowPages('tovmere Setup', ...command);
}

function windowPages(title, ...command) {
  const run = wine([process.env.TOVMERE_SETUP_PAGES, title, ...command]);
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.split('\n').filter(Boolean);
}

const licenseFirstLine = readFileSync(join(sourceFolder, 'LICENSE'), 'utf8').split('\n')[0];

// Licence and folder pages, answered with "I Agree" and "Install"; the
// finish page, once the files are in place.
function installThroughPages() {
  const license = pages('wait', 'License Agreement');
  assert.ok(license.includes(`document ${licenseFirstLine}`), `the licence page shows no LICENSE:\n${license.join('\n')}`);
  assert.ok(license.includes('button I Agree'));
  pages('click', 'I Agree');
  // Offered again with a trailing backslash once tovmere is installed there.
  const folder = pages('wait', 'Choose Install Location');
  assert.ok(folder.includes(`edit ${installFolder}`) || folder.includes(`edit ${installFolder}\\`),
    `the folder page does not offer ${installFolder}:\n${folder.join('\n')}`);
  pages('click', 'Install');
  return pages('wait', 'Completing tovmere Setup', '60000');
}

test('without the runtime, the finish page says tovmere needs it and where it comes from, and Finish starts nothing', async (t) => {
  const setup = startWine([process.env.TOVMERE_SETUP]);
  t.after(() => setup.kill('SIGKILL'));
  const finish = installThroughPages();
  assert.ok(finish.includes(
    "text tovmere has been installed on your computer.\\n\\ntovmere needs the Microsoft Edge WebView2 Runtime, which " +
    "this computer does not have yet. Install it from Microsoft's download page below, then start tovmere."),
  `no runtime notice:\n${finish.join('\n')}`);
  assert.ok(finish.includes(`link ${process.env.TOVMERE_DOWNLOAD_ADDRESS}`), 'no link to the download address');
  assert.ok(finish.includes('unchecked Start tovmere'), '"Start tovmere" is ticked, or missing');
  pages('click', 'Finish');
  assert.equal(await setup.ended(60), 0, 'exit status of the setup');
  // Started without the runtime, tovmere would ask for it in a message box.
  assert.equal(wine([process.env.TOVMERE_PROBE, 'no-messagebox', '3000']).status, 0, 'tovmere was started');
});

test('with the runtime, the finish page has no notice, "Start tovmere" is ticked, and Finish starts the program', async (t) => {
  // Machine-wide: Wine starts every program with full rights, and a program
  // with full rights never takes a runtime registered for one user alone.
  installStandinRuntime({ library: process.env.TOVMERE_STANDIN, parent: join(work, 'runtime'), version: '120.0.2210.91', root: 'HKLM' });
  const log = join(work, 'standin.log');
  // The setup hands its environment to the program it starts.
  const setup = startWine([process.env.TOVMERE_SETUP], { env: { TOVMERE_STANDIN_LOG: windowsPath(log) } });
  t.after(() => setup.kill('SIGKILL'));
  const finish = installThroughPages();
  assert.ok(finish.includes('text tovmere has been installed on your computer.\\n\\nClick Finish to close Setup.'),
    `unexpected finish text:\n${finish.join('\n')}`);
  assert.ok(!finish.some((line) => line.startsWith('link ')), 'the download link shows');
  assert.ok(finish.includes('checked Start tovmere'), '"Start tovmere" is not ticked');
  pages('click', 'Finish');
  assert.equal(await setup.ended(60), 0, 'exit status of the setup');
  await waitFor('the started program to load its page', 60, () =>
    existsSync(log) && /^NavigateToString/m.test(readFileSync(log, 'utf8')) ? true : undefined);
  assert.equal(wine([process.env.TOVMERE_PROBE, 'close']).status, 0, 'no tovmere window to close');
});

test("Apps' Uninstall asks first, then removes tovmere and says so", async () => {
  const entry = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tovmere';
  const [, uninstaller] = /^"([^"]+)"$/.exec(registryValues(entry).UninstallString.value);
  // It hands over to its copy in the temporary folder, which shows the pages.
  assert.equal(wine([uninstaller]).status, 0);
  const confirm = windowPages('tovmere Uninstall', 'wait', 'Uninstall tovmere');
  assert.ok(confirm.some((line) => line.startsWith(`edit ${installFolder}`)), `not the installed folder:\n${confirm.join('\n')}`);
  assert.ok(existsSync(unixPath(installFolder)), 'removed before the user agreed');
  windowPages('tovmere Uninstall', 'click', 'Uninstall');
  windowPages('tovmere Uninstall', 'wait', 'Uninstall was completed successfully.', '60000');
  assert.ok(!existsSync(unixPath(installFolder)), 'the folder is still there');
  assert.equal(registryValues(entry), null, 'the entry in Apps is still there');
  windowPages('tovmere Uninstall', 'click', 'Close');
});
