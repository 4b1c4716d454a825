// Reads an icon file's directory: the entries as the file lists them, each
// with its image bytes.
export function readIco(bytes) {
  const reserved = bytes.readUInt16LE(0);
  const type = bytes.readUInt16LE(2);
  const count = bytes.readUInt16LE(4);
  const entries = [];
  for (let i = 0; i < count; i++) {
    const at = 6 + 16 * i;
    const size = bytes.readUInt32LE(at + 8);
    const offset = bytes.readUInt32LE(at + 12);
    if (offset + size > bytes.length) throw new Error(`icon entry ${i} runs past the file's end`);
    entries.push({
      width: bytes[at],
      height: bytes[at + 1],
      colourCount: bytes[at + 2],
      reserved: bytes[at + 3],
      planes: bytes.readUInt16LE(at + 4),
      bitCount: bytes.readUInt16LE(at + 6),
      size,
      offset,
      image: bytes.subarray(offset, offset + size),
    });
  }
  return { reserved, type, count, entries };
}
