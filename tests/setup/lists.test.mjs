// setup.sh's lists, read through its --list: each purpose installs its own
// list and all of the lighter purposes' lists, and a package is named once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

const listOf = (...options) =>
  execFileSync('bash', ['setup.sh', ...options, '--list'], { encoding: 'utf8' }).split('\n').filter(Boolean);

const purposes = [
  { name: 'running the window', packages: listOf() },
  { name: 'the Debian package', packages: listOf('--package') },
  { name: 'the tests', packages: listOf('--tests') },
];

test('each purpose installs what every lighter one does, and more', () => {
  for (let i = 1; i < purposes.length; i++) {
    const [lighter, heavier] = [purposes[i - 1], purposes[i]];
    const left = lighter.packages.filter((name) => !heavier.packages.includes(name));
    assert.deepEqual(left, [], `${heavier.name} leave out what ${lighter.name} needs`);
    assert.ok(heavier.packages.length > lighter.packages.length, `${heavier.name} add nothing to ${lighter.name}`);
  }
});

test('each package is named once', () => {
  // The tests' list holds every list of the script.
  const all = purposes.at(-1).packages;
  const twice = all.filter((name, at) => all.indexOf(name) !== at);
  assert.deepEqual(twice, [], 'named in more than one place of setup.sh');
});

test('running the window needs neither Node nor a test tool', () => {
  const run = purposes[0].packages;
  for (const name of ['nodejs', 'npm', 'chromium', 'wine', 'xvfb', 'googletest'])
    assert.ok(!run.includes(name), `./run.sh would install ${name}`);
});
