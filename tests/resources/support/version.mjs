// Reads a version resource (VS_VERSIONINFO) into a tree of blocks:
// { key, type, value, children }, where value is the raw value bytes.
// Every block starts on a 32-bit boundary: length, value length, type (1 for
// text, 0 for binary), the key as NUL-ended UTF-16, padding, the value,
// padding, then the children up to the block's length.

const align4 = (n) => (n + 3) & ~3;

function readBlock(data, at) {
  const length = data.readUInt16LE(at);
  const valueLength = data.readUInt16LE(at + 2);
  const type = data.readUInt16LE(at + 4);
  if (length < 6 || at + length > data.length) throw new Error(`version block at ${at} has length ${length}`);
  let keyEnd = at + 6;
  while (data.readUInt16LE(keyEnd) !== 0) keyEnd += 2;
  const key = data.toString('utf16le', at + 6, keyEnd);
  const valueAt = align4(keyEnd + 2);
  // A text value's length counts UTF-16 units, a binary one's bytes.
  const valueBytes = type === 1 ? 2 * valueLength : valueLength;
  const value = data.subarray(valueAt, valueAt + valueBytes);
  const children = [];
  for (let child = align4(valueAt + valueBytes); child < at + length; ) {
    const block = readBlock(data, child);
    children.push(block);
    child = align4(child + block.length);
  }
  return { key, type, value, children, length };
}

export function readVersionInfo(data) {
  return readBlock(data, 0);
}

// VS_FIXEDFILEINFO: thirteen 32-bit numbers.
export function readFixedFileInfo(value) {
  if (value.length !== 52) throw new Error(`fixed file info of ${value.length} bytes, not 52`);
  const n = (i) => value.readUInt32LE(4 * i);
  const version = (ms, ls) => [n(ms) >>> 16, n(ms) & 0xffff, n(ls) >>> 16, n(ls) & 0xffff].join('.');
  return {
    signature: n(0),
    structureVersion: n(1),
    fileVersion: version(2, 3),
    productVersion: version(4, 5),
    flagsMask: n(6),
    flags: n(7),
    operatingSystem: n(8),
    fileType: n(9),
    fileSubtype: n(10),
    fileDate: [n(11), n(12)],
  };
}
