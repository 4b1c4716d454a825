// The soak's growth per hour, its memory-maps difference, the JavaScript heap
// read from WebKit's sampler and where the dropouts fell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { leastSquaresSlope } from '../../bench/slope.mjs';
import { kindOf, mapsDifference, parseMaps } from '../../bench/memory-maps.mjs';
import { parseSamples } from '../../bench/heap-sampler.mjs';
import { dropoutsNear, wallTime } from '../../bench/dropout-timing.mjs';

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

// Two of WebKit's memory sampler's samples as its file holds them, the second
// cut off while being written.
const samplerText = [
  'Process: WebKitWebProces Pid: 4105',
  '\t',
  '\tTimestamp                          1798993567',
  '\tResident Set Bytes                 177868800',
  '\tData + Stack Bytes                 72700477440',
  '\tJavaScript Heap In Use             4194304',
  '\tJavaScript Heap Committed Memory   5767168',
  '\tTotal Memory In Use                182475536',
  '\t',
  '\tTimestamp                          1798993568',
  '\tJavaScript Heap In Use             4194304',
  '\tJavaScript Heap Committed Memory   6291456',
  '\t',
  '\tTimestamp                          1798993569',
  '\tResident Set Bytes                 1778',
].join('\n');

test("the sampler's samples give each second's JavaScript heap; a sample cut off is left out", () => {
  assert.deepEqual(parseSamples(samplerText), [
    { time: 1798993567, heapInUse: 4194304, heapCommitted: 5767168 },
    { time: 1798993568, heapInUse: 4194304, heapCommitted: 6291456 },
  ]);
  assert.deepEqual(parseSamples(''), []);
});

test('dropouts are placed on the wall clock and matched to the benchmark spans they lie near', () => {
  // A hear at wall time 100 000 ms whose span ended 600 s into the recording:
  // a dropout 10 s before that end lies at 90 000 ms.
  assert.equal(wallTime(590, 600, 100000), 90000);
  const spans = [
    { kind: 'maps', start: 10000, end: 10100 },
    { kind: 'hear', start: 20000, end: 20500 },
    { kind: 'memory', start: 20400, end: 20600 },
  ];
  const dropouts = [9400, 9600, 11500, 11700, 15000, 20700].map((time) => ({ time }));
  const { near, chance } = dropoutsNear(dropouts, spans, { before: 0.5, after: 1.5, from: 0, to: 100000 });
  assert.deepEqual(
    near.map(({ time, near: kind }) => [time, kind]),
    [
      [9400, null],
      [9600, 'maps'],
      [11500, 'maps'],
      [11700, null],
      [15000, null],
      [20700, 'hear'],
    ],
  );
  // 9.5 s to 11.6 s, and 19.5 s to 22.1 s with the two overlapping spans counted once: 4.7 s of 100.
  assert.ok(Math.abs(chance - 0.047) < 1e-9, `chance ${chance}`);
});
