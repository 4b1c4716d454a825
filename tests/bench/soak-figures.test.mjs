// The soak's growth per hour and its memory-maps difference.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { leastSquaresSlope } from '../../bench/slope.mjs';
import { kindOf, mapsDifference, parseMaps } from '../../bench/memory-maps.mjs';

test('the slope reads a growth through single dents and ignores a flat sawtooth', () => {
  const hours = [0, 1, 2, 3, 4, 5, 6];
  const cases = [
    { what: 'steady growth', memory: [200, 210, 220, 230, 240, 250, 260], slope: 10 },
    // A collection dents it once; end minus start would read 6.7 per hour.
    { what: 'growth with a dent', memory: [200, 210, 220, 180, 240, 250, 240], slope: 7.86 },
    { what: 'a sawtooth that levels off', memory: [220, 210, 220, 210, 220, 210, 220], slope: 0 },
    { what: 'one sample', memory: [200], hours: [3], slope: 0 },
  ];
  for (const { what, memory, slope, hours: at = hours } of cases)
    assert.ok(Math.abs(leastSquaresSlope(at, memory) - slope) < 0.01, `${what}: ${leastSquaresSlope(at, memory)}`);
});

const smaps = (heapKb, anonymous, memfdKb) =>
  [
    '55d0c0000000-55d0c4000000 rw-p 00000000 00:00 0                          [heap]',
    `Rss:            ${heapKb} kB`,
    `Pss:            ${heapKb} kB`,
    `Private_Dirty:  ${heapKb} kB`,
    ...anonymous.flatMap(([start, kb]) => [`${start}-7f0000f00000 rw-p 00000000 00:00 0 `, `Rss:            ${kb} kB`, `Pss:            ${kb} kB`]),
    '7f1000000000-7f1000400000 rw-s 00000000 00:01 1234                       /memfd:wpe-shm (deleted)',
    `Rss:            ${memfdKb} kB`,
    `Pss:            ${memfdKb / 2} kB`,
    `Shared_Dirty:   ${memfdKb} kB`,
    '7f2000000000-7f2000100000 r-xp 00000000 08:01 99                         /usr/lib/libWPE.so',
    'Rss:             512 kB',
    'Pss:             100 kB',
    'VmFlags: rd ex mr mw me',
  ].join('\n');

test('mappings are sorted into the kinds whose growth tells where memory goes', () => {
  const cases = [
    ['[heap]', 'malloc heap'],
    ['', 'anonymous'],
    ['[stack]', 'stacks'],
    ['[stack:1234]', 'stacks'],
    ['/memfd:wpe-shm (deleted)', 'shared memory'],
    ['/dev/shm/pulse-shm-1', 'shared memory'],
    ['/SYSV00000000 (deleted)', 'shared memory'],
    ['[vvar]', '[vvar]'],
    ['/usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0', 'files'],
  ];
  for (const [name, kind] of cases) assert.equal(kindOf(name), kind, name);
});

test('the difference names the mappings that grew, appeared and went', () => {
  const before = parseMaps(smaps(10240, [['7f0000000000', 4096]], 2048));
  const after = parseMaps(smaps(30720, [['7f0000800000', 8192]], 2048));
  assert.equal(before.length, 4);
  const { kinds, mappings } = mapsDifference(before, after);
  const kind = (name) => kinds.find((entry) => entry.kind === name);
  assert.equal(kind('malloc heap').rss, 20480);
  assert.equal(kind('malloc heap').private, 20480);
  assert.equal(kind('anonymous').rss, 4096);
  assert.equal(kind('shared memory').private, 0, 'shared pages are not private');
  assert.equal(kind('shared memory').pss, 0);
  assert.equal(kinds[0].kind, 'malloc heap', 'the largest change comes first');
  assert.deepEqual(
    mappings.map(({ name, state, rssChange }) => [name || 'anonymous', state, rssChange]),
    [
      ['[heap]', '', 20480],
      ['anonymous', 'new', 8192],
      ['anonymous', 'gone', -4096],
    ],
  );
});
