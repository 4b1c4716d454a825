// Whether the dropouts a soak heard fall where the benchmark itself was busy
// with the program: each dropout's time against the spans of the benchmark's
// own acts (reading a process's memory, reading the recording), on the wall
// clock. The sound of a stall comes out a little later than the stall (the
// stream's buffer), so a span counts from `before` seconds ahead of its start
// to `after` seconds past its end.

// The listener places a dropout in its recording; `heardAt` is the wall time
// (ms) of the `hear` whose span ended at `end` seconds of the recording.
export const wallTime = (at, end, heardAt) => heardAt - (end - at) * 1000;

// Each dropout ({ time } in ms) with the kind of the first span it lies near,
// or null; and the share of the whole time the spans cover, which is how
// many dropouts would lie near them by chance.
export function dropoutsNear(dropouts, spans, { before = 0.5, after = 1.5, from, to } = {}) {
  const widened = spans.map(({ kind, start, end }) => ({ kind, start: start - before * 1000, end: end + after * 1000 }));
  const near = dropouts.map((dropout) => ({
    ...dropout,
    near: widened.find(({ start, end }) => dropout.time >= start && dropout.time <= end)?.kind ?? null,
  }));
  // The covered share, with overlapping spans counted once.
  const sorted = widened.map(({ start, end }) => [Math.max(start, from), Math.min(end, to)]).filter(([a, b]) => b > a);
  sorted.sort((a, b) => a[0] - b[0]);
  let covered = 0;
  let reach = -Infinity;
  for (const [start, end] of sorted) {
    if (end <= reach) continue;
    covered += end - Math.max(start, reach);
    reach = end;
  }
  return { near, chance: to > from ? covered / (to - from) : 0 };
}
