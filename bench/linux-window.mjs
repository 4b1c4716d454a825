// The real Linux program's window on an X display of the benchmark's own,
// driven from outside as a user would: the display, a window manager when one
// is needed, the program in a fresh home, and the window driver
// (window_driver.cpp) that clicks and reads its pixels.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, openSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

// An X server of our own; -displayfd makes it pick a free display and say
// which, -noreset keeps it serving between one program and the next.
export async function startDisplay() {
  const server = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((done, fail) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) done(text.trim());
    });
    server.on('exit', () => fail(new Error('Xvfb ended before it opened a display')));
  });
  return { display: `:${number}`, stop: () => server.kill() };
}

// A window manager on the display, for as long as the minimised mode lasts:
// Xvfb has none, and only a window manager iconifies a window.
export async function startWindowManager(display) {
  const manager = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  await sleep(1000);
  return () => manager.kill();
}

// A helper program that answers one line per command line: the window
// driver, the sound listener.
export function startAnswering(path, env) {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const helper = spawn(path, [], { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: helper.stdout });
  const waiting = [];
  let ended = null;
  lines.on('line', (line) => waiting.shift()?.done(line));
  helper.stdin.on('error', () => {});
  helper.on('exit', (code, signal) => {
    ended = new Error(`the ${name} ended (${signal ?? `status ${code}`})`);
    for (const { fail } of waiting.splice(0)) fail(ended);
  });
  return {
    ask: (command) =>
      new Promise((done, fail) => {
        if (ended) return fail(ended);
        waiting.push({ done, fail });
        helper.stdin.write(`${command}\n`);
      }),
    stop: () => helper.stdin.end(),
    ended: () => (ended ? Promise.resolve() : new Promise((done) => helper.on('exit', done))),
  };
}

// The window driver (window_driver.cpp) on the display.
export function startDriver(driverPath, display) {
  return startAnswering(driverPath, { DISPLAY: display });
}

export async function until(check, timeoutSeconds, what) {
  const deadline = Date.now() + timeoutSeconds * 1000;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`${what} did not happen within ${timeoutSeconds} s`);
    await sleep(250);
  }
}

// The program in a session of its own (which process-usage counts as the
// program) with a fresh home and runtime folder; `env` is added last.
// removeFolders() ends whatever of its process group is left and removes them.
export function startProgram(program, display, env = {}) {
  const home = mkdtempSync(join(tmpdir(), 'tovmere-bench-home-'));
  const runtime = mkdtempSync(join(tmpdir(), 'tovmere-bench-runtime-'));
  const stderrPath = join(home, 'stderr.txt');
  const child = spawn(program, [], {
    detached: true,
    stdio: ['ignore', 'ignore', openSync(stderrPath, 'w')],
    env: {
      ...process.env,
      DISPLAY: display,
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_DATA_HOME: join(home, '.local/share'),
      ...env,
    },
  });
  const removeFolders = () => {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {}
    rmSync(home, { recursive: true, force: true });
    rmSync(runtime, { recursive: true, force: true });
  };
  return { child, stderrPath, removeFolders };
}
