// The screenshot as the window saves it by default: the 320x200 picture at
// 1600x1200, every pixel exactly 5 wide and 6 tall (so that any viewer
// shows it at 4:3), an 8-bit palette PNG with the 256 colours in force.
//
// The browser has no PNG encoder for palette images, but it has zlib's
// deflate (CompressionStream "deflate" is the zlib format that a PNG's
// image data is). What is left is the PNG's framing: the signature, three
// chunks and their CRC-32s, written here. The six rows of each picture row
// are written once and then five times with the "up" filter, all zeros, so
// the image data is about as small as the 320x200 picture's.
'use strict';
const ScapePng = (() => {
  const Width = 320, Height = 200, Across = 5, Down = 6;

  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // length, type, data, CRC of type and data
  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
  }

  // A 6-bit DAC level as an 8-bit channel, as the window shows it:
  // (v * 255 + 31) / 63 rounds to the nearest.
  const level = (v) => Math.floor(((v & 63) * 255 + 31) / 63);

  // The filtered rows: each picture row with filter 0 (none), its pixels
  // repeated 5 times, then 5 rows of filter 2 (up) that repeat it.
  function scanlines(screen) {
    const stride = 1 + Width * Across;
    const raw = new Uint8Array(stride * Height * Down);
    for (let y = 0; y < Height; ++y) {
      const first = y * Down * stride;
      for (let x = 0; x < Width; ++x) raw.fill(screen[y * Width + x], first + 1 + x * Across, first + 1 + (x + 1) * Across);
      for (let r = 1; r < Down; ++r) raw[first + r * stride] = 2;
    }
    return raw;
  }

  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // screen: the 64000 bytes of the picture; palette: 768 DAC levels.
  async function screenshot(screen, palette) {
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, Width * Across);
    view.setUint32(4, Height * Down);
    header.set([8, 3, 0, 0, 0], 8); // 8 bits, palette, deflate, adaptive filters, no interlace
    const colours = new Uint8Array(768).map((_, i) => level(palette[i]));
    const parts = [
      new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]),
      chunk('IHDR', header),
      chunk('PLTE', colours),
      chunk('IDAT', await deflate(scanlines(screen))),
      chunk('IEND', new Uint8Array(0)),
    ];
    return new Blob(parts, { type: 'image/png' });
  }

  return { screenshot };
})();
