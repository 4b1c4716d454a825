// Helpers for tests that run inside a Wine session of cmake/wine-run.sh
// (--unix node ...): WINEPREFIX, DISPLAY and the rest are set there. Windows
// programs run to their end with their exit status; paths cross between the
// two systems through the prefix's C: drive and Wine's Z: drive (the Unix root).
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

const prefix = process.env.WINEPREFIX;

// Runs a Windows program (or a Wine built-in such as reg) to its end. Its
// output goes through files, not pipes: a Wine process it starts on the way
// (the desktop, a service) would hold a pipe open long after it ended.
export function wine(args, { seconds = 120, env } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'tovmere-wine-'));
  const out = openSync(join(folder, 'out'), 'w');
  const err = openSync(join(folder, 'err'), 'w');
  try {
    const run = spawnSync('wine', args, {
      timeout: seconds * 1000,
      stdio: ['ignore', out, err],
      env: { ...process.env, ...env },
    });
    if (run.error) throw run.error;
    const read = (name) => readFileSync(join(folder, name), 'utf8').replaceAll('\r', '');
    return { status: run.status, stdout: read('out'), stderr: read('err') };
  } finally {
    closeSync(out);
    closeSync(err);
    rmSync(folder, { recursive: true, force: true });
  }
}

// Starts a Windows program and returns its process, with `ended(seconds)`
// giving its exit status or failing once that time is up.
export function startWine(args, { env, cwd } = {}) {
  const child = spawn('wine', args, { stdio: 'ignore', cwd, env: { ...process.env, ...env } });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal ?? code)));
  child.ended = (seconds) => {
    const late = sleep(seconds * 1000, null, { ref: false });
    return Promise.race([exited, late.then(() => assert.fail(`${args[0]} still runs after ${seconds} s`))]);
  };
  return child;
}

// Windows path of a Unix one, through the Z: drive.
export const windowsPath = (unixPath) => `Z:${unixPath.replaceAll('/', '\\')}`;

// Unix path of a path on the prefix's C: drive.
export function unixPath(windowsPath) {
  const match = /^C:\\(.*)$/i.exec(windowsPath);
  assert.ok(match, `not a path on C: ${windowsPath}`);
  return join(prefix, 'drive_c', ...match[1].split('\\').filter(Boolean));
}

// The value of a variable in the environment Windows programs see.
function windowsVariable(name) {
  const value = wine(['cmd', '/c', `echo %${name}%`]).stdout.trim();
  assert.ok(value && value !== `%${name}%`, `Windows has no ${name}`);
  return value;
}

// The current user's folders, as Windows names them.
export function userFolders() {
  const appData = windowsVariable('APPDATA');
  const localAppData = windowsVariable('LOCALAPPDATA');
  return {
    profile: windowsVariable('USERPROFILE'),
    temp: windowsVariable('TEMP'),
    localAppData,
    programs: `${localAppData}\\Programs`,
    startMenuPrograms: `${appData}\\Microsoft\\Windows\\Start Menu\\Programs`,
  };
}

// Every value of a registry key as { name: { type, value } }, or null when
// the key does not exist; `reg export` keeps each value's type.
export function registryValues(key) {
  const folder = mkdtempSync(join(tmpdir(), 'tovmere-reg-'));
  try {
    const file = join(folder, 'key.reg');
    const exported = wine(['reg', 'export', key, windowsPath(file), '/y']);
    if (exported.status !== 0) return null;
    const lines = readFileSync(file).toString('utf16le').replace(/^\ufeff/, '').split(/\r?\n/);
    const values = {};
    let inKey = false;
    for (const line of lines) {
      if (line.startsWith('[')) inKey = line.slice(1, -1).toLowerCase() === expandedRoot(key).toLowerCase();
      const match = inKey && /^"((?:[^"\\]|\\.)*)"=(.*)$/.exec(line);
      if (!match) continue;
      const name = unescape(match[1]);
      const data = match[2];
      if (data.startsWith('"')) values[name] = { type: 'REG_SZ', value: unescape(data.slice(1, -1)) };
      else if (data.startsWith('dword:')) values[name] = { type: 'REG_DWORD', value: parseInt(data.slice(6), 16) };
      else values[name] = { type: 'other', value: data };
    }
    return values;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The names of a key's direct subkeys, or [] when it does not exist.
export function registrySubkeys(key) {
  const listed = wine(['reg', 'query', key]);
  if (listed.status !== 0) return [];
  const below = `${expandedRoot(key)}\\`.toLowerCase();
  return listed.stdout
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line.toLowerCase().startsWith(below) && !line.slice(below.length).includes('\\'))
    .map((line) => line.slice(below.length));
}

// The HKEY_CURRENT_USER hive as `reg export` writes it: each key's name
// mapped to its value lines.
export function currentUserHive() {
  const folder = mkdtempSync(join(tmpdir(), 'tovmere-reg-'));
  try {
    const file = join(folder, 'hive.reg');
    assert.equal(wine(['reg', 'export', 'HKCU', windowsPath(file), '/y']).status, 0, 'reg export HKCU failed');
    const hive = new Map();
    let values;
    for (const line of readFileSync(file).toString('utf16le').split(/\r?\n/)) {
      if (line.startsWith('[')) hive.set(line.slice(1, -1), (values = []));
      else if (line && values) values.push(line);
    }
    return hive;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const roots = { HKCU: 'HKEY_CURRENT_USER', HKLM: 'HKEY_LOCAL_MACHINE' };
const expandedRoot = (key) => key.replace(/^(HKCU|HKLM)(?=\\|$)/i, (root) => roots[root.toUpperCase()]);
const unescape = (text) => text.replace(/\\(.)/g, '$1');

// Polls `probe` until it gives a value other than undefined, or fails after
// `seconds` saying what it waited for.
export async function waitFor(what, seconds, probe) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) assert.fail(`waited ${seconds} s for ${what}`);
    await sleep(200);
  }
}

// Installs the stand-in runtime where tovmere.exe looks for the WebView2
// Runtime (tests/windows/standin-runtime.sh).
export function installStandinRuntime({ library, parent, version, root }) {
  const script = fileURLToPath(new URL('../../windows/standin-runtime.sh', import.meta.url));
  execFileSync('bash', [script, library, parent, version, root], { stdio: ['ignore', 'ignore', 'inherit'] });
}

// Every file and folder below a Unix folder, as sorted relative paths.
// Symbolic links are listed but not followed: Wine links the profile's
// Desktop, Documents and the like to the Unix home folder.
export function everythingBelow(folder) {
  const found = [];
  const walk = (relative) => {
    for (const entry of readdirSync(join(folder, relative), { withFileTypes: true })) {
      const path = relative ? `${relative}/${entry.name}` : entry.name;
      found.push(path);
      if (entry.isDirectory()) walk(path);
    }
  };
  walk('');
  return found.sort();
}
