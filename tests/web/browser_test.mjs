// The web build in headless Chromium: each program's page runs its whole
// show, and what it shows is held against the native engine; then the
// page's own machine: the sharp picture at several sizes, the touch
// controls of a phone and a tablet, fullscreen, screenshots, Pause, a
// hidden page, loading and the pages that cannot run, and the web-dist
// folder from a sub-path and offline.
//
//   node browser_test.mjs WEB_BUILD_DIRECTORY SCAPE_REFERENCE [GROUP ...]
//
// Each GROUP (juliascape, mandelscape, break, keys, webgl, monitor,
// recording, touch, loading, dist; all of them when none is named) runs in a browser
// of its own.
// The pages are served from 127.0.0.1 and driven through playwright-core
// with the Chromium on PATH (or $SCAPE_CHROMIUM); no browser is ever
// downloaded. Exit status 0 when every check holds, 1 when one fails, 77
// (skipped) when there is no web build to test.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const [site, reference] = process.argv.slice(2);
if (!site || !reference) {
  console.error('usage: node browser_test.mjs WEB_BUILD_DIRECTORY SCAPE_REFERENCE');
  process.exit(2);
}
const programs = ['juliascape', 'mandelscape'];
if (!programs.every((p) => fs.existsSync(path.join(site, `${p}.js`)))) {
  console.log(`skipped: no web build in ${site} (make web builds it)`);
  process.exit(77);
}

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  console.error('playwright-core is missing: run npm ci in tests/web (scripts/setup.sh does)');
  process.exit(1);
}

const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
  return ok;
}
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// What the test is doing, for a failure that ends it: the group and the
// stage within it.
let group = 'starting', doing = group;
const stage = (what) => (doing = `${group}: ${what}`);

// ---- What the native engine computes -------------------------------------

const ScreenWidth = 320;
const ScreenHeight = 200;
const LandscapeStart = 100 * ScreenWidth; // rows 100..198, as scape_reference writes them
const StartCamera = '128,128,512';
// An arrow key under manual control moves the camera by 2, damped by 1 in
// the same frame and the next, so it comes to rest one cell further on.
const SteppedCamera = '129,128,512';

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'scape-web-'));

function referenceFor(program) {
  const directory = path.join(scratch, program);
  fs.mkdirSync(directory);
  execFileSync(reference, [program, directory, StartCamera, SteppedCamera], { stdio: 'inherit' });
  const read = (name) => fs.readFileSync(path.join(directory, name));
  return {
    rows: (camera) => read(`rows-${camera.replaceAll(',', '-')}.bin`),
    run: JSON.parse(read('run.json')),
    broken: JSON.parse(read('break.json')),
    file: (name) => (fs.existsSync(path.join(directory, name)) ? read(name) : null),
  };
}

let scratchFiles = 0;
function scratchFile(bytes) {
  const name = path.join(scratch, `file-${++scratchFiles}`);
  if (bytes) fs.writeFileSync(name, bytes);
  return name;
}

// The window's sharp scaling of a refresh (picture and border, the
// canvas's words) in an output of width x height: R, G, B, A bytes.
function nativeScaling(refresh, width, height) {
  const input = scratchFile(Buffer.from(refresh.buffer, refresh.byteOffset, refresh.byteLength));
  const output = scratchFile();
  execFileSync(reference, ['scale', String(width), String(height), input, output]);
  return fs.readFileSync(output);
}

// An 8-bit PNG read back by libpng: its header, palette and pixels.
function libpngRead(bytes) {
  const output = scratchFile();
  const header = JSON.parse(execFileSync(reference, ['png', scratchFile(bytes), output]));
  return { ...header, pixels: fs.readFileSync(output) };
}

// ---- PNG screenshots of the browser --------------------------------------

// Chromium's own screenshots: 8-bit RGB or RGBA, any filter. The pixels
// come back as R, G, B, A.
function decodeTruecolourPng(bytes) {
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6)) throw new Error('not an 8-bit RGB(A) PNG');
      channels = body[9] === 2 ? 3 : 4;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[i - channels] : 0, b = up[i], c = i >= channels ? up[i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      out[i] = (line[i] + predictor) & 255;
    }
  }
  const rgba = Buffer.alloc(width * height * 4, 255);
  for (let i = 0; i < width * height; ++i)
    for (let k = 0; k < channels; ++k) rgba[4 * i + k] = rows[channels * i + k];
  return { width, height, rgba };
}

// ---- The site ------------------------------------------------------------

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// A static server of one folder at a path prefix ("/" or "/a/b/"): what
// any static web server does. It notes every path asked for.
function serve(root, prefix = '/') {
  const asked = [];
  const server = http.createServer((request, response) => {
    const pathname = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    asked.push(pathname);
    if (!pathname.startsWith(prefix)) return response.writeHead(404).end();
    const name = pathname.slice(prefix.length) || 'index.html';
    const file = path.join(root, name);
    const type = contentTypes[path.extname(name)];
    if (name.includes('..') || !type || !fs.existsSync(file)) return response.writeHead(404).end();
    const bytes = fs.readFileSync(file);
    response.writeHead(200, { 'Content-Type': type, 'Content-Length': bytes.length, 'Cache-Control': 'no-store' });
    response.end(bytes);
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => {
      const base = `http://127.0.0.1:${server.address().port}${prefix.replace(/\/$/, '')}`;
      resolve({ server, base, asked, close: () => (server.closeAllConnections(), server.close()) });
    }),
  );
}

function findChromium() {
  if (process.env.SCAPE_CHROMIUM) return process.env.SCAPE_CHROMIUM;
  for (const directory of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(directory, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return null;
}

// ---- A page --------------------------------------------------------------

const Patience = { timeout: 60000, polling: 20 };
const Desktop = { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 };
const Phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const Tablet = { viewport: { width: 1180, height: 820 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };

async function openPage(context, url) {
  const page = await context.newPage();
  const log = { errors: [], pageErrors: [] };
  page.on('console', (m) => m.type() === 'error' && log.errors.push(m.text()));
  page.on('pageerror', (e) => log.pageErrors.push(String(e)));
  await page.goto(url);
  return { page, log };
}

async function openProgram(context, base, program, query = '') {
  const opened = await openPage(context, `${base}/${program}.html${query}`);
  const { page } = opened;
  await page.waitForFunction(() => window.Module && Module.scapeStarted === true, null, Patience);
  // Whether the page's key handling prevented the browser's own action.
  await page.evaluate(() => {
    window.scapeKeys = [];
    window.addEventListener('keydown', (e) => scapeKeys.push({ key: e.key, prevented: e.defaultPrevented }));
  });
  return opened;
}

const retraces = (page) => page.evaluate(() => Module.scapeRetraces());
const waitForRetrace = (page, n) => page.waitForFunction((n) => Module.scapeRetraces() >= n, n, Patience);
const waitFrames = async (page, n) => waitForRetrace(page, (await retraces(page)) + n);
// Whether a retrace comes after the n-th, however long a busy browser takes.
const goesOn = (page, n) => waitForRetrace(page, n + 1).then(() => true, () => false);
const camera = (page) => page.evaluate(() => Module.scapeCamera());
const keysRead = (page, from) => page.evaluate((from) => Module.scapeKeysRead(from), from);
// The flight has begun: it has set the camera.
const waitForFlight = (page) => page.waitForFunction(() => Module.scapeCamera().heading !== 0, null, Patience);

// The bytes come back in base64, which the protocol carries far faster
// than arrays of numbers.
const base64 = `(bytes) => {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return btoa(text);
}`;

// The display memory, the palette and the refresh the page shows (its
// picture and border as the canvas's words), at one moment: the page runs
// only while the program sleeps, between frames.
async function grab(page) {
  const shot = await page.evaluate((base64) => {
    const encode = eval(base64);
    const { screen, palette } = Module.scapeScreen();
    const picture = new Uint8Array(Module.HEAPU8.buffer, Module._scape_picture(), 64000 * 4);
    const border = new Uint32Array(Module.HEAPU8.buffer, Module._scape_border(), 202);
    return { screen: encode(screen), palette: encode(palette), picture: encode(picture), border: [...border] };
  }, base64);
  const bytes = (text) => Buffer.from(text, 'base64');
  // The border as the page keeps it: above, below, beside each row.
  const [top, bottom, ...rows] = shot.border;
  return { screen: bytes(shot.screen), palette: bytes(shot.palette), picture: bytes(shot.picture), border: { top, bottom, rows } };
}

// The refresh as scape_reference scale takes it.
function refreshWords(shot) {
  const canvasWord = (w) => (0xff000000 | ((w & 0xff) << 16) | (w & 0xff00) | ((w >> 16) & 0xff)) >>> 0;
  const words = new Uint32Array(64000 + 202);
  words.set(new Uint32Array(shot.picture.buffer.slice(shot.picture.byteOffset, shot.picture.byteOffset + 256000)));
  words[64000] = canvasWord(shot.border.top);
  shot.border.rows.forEach((w, i) => (words[64001 + i] = canvasWord(w)));
  words[64201] = canvasWord(shot.border.bottom);
  return words;
}

function compareLandscape(what, shot, expected) {
  const got = shot.screen.subarray(LandscapeStart, LandscapeStart + expected.length);
  const wrong = got.findIndex((v, i) => v !== expected[i]);
  if (wrong < 0 && got.length === expected.length) return;
  const count = got.filter((v, i) => v !== expected[i]).length;
  const at = LandscapeStart + wrong;
  check(false, `${what}: ${count} landscape pixels differ from the native engine's, the first at ` +
    `x ${at % ScreenWidth}, y ${Math.floor(at / ScreenWidth)} (${got[wrong]}, native ${expected[wrong]})`);
}

// The picture the page shows is the display memory through the palette,
// 6-bit levels made 8-bit as the window does.
const level = (v) => Math.floor((v * 255 + 31) / 63);
function comparePicture(what, shot) {
  for (let i = 0; i < shot.screen.length; ++i) {
    const c = shot.screen[i];
    const want = [level(shot.palette[3 * c]), level(shot.palette[3 * c + 1]), level(shot.palette[3 * c + 2]), 255];
    const got = [...shot.picture.subarray(4 * i, 4 * i + 4)];
    if (want.some((v, k) => v !== got[k])) {
      check(false, `${what}: picture pixel x ${i % ScreenWidth}, y ${Math.floor(i / ScreenWidth)} is ` +
        `${got} where colour ${c} is ${want}`);
      return;
    }
  }
}

async function ending(page) {
  await page.waitForFunction(() => Module.scapeExitCode !== undefined, null, Patience);
  return page.evaluate(() => ({
    exit: Module.scapeExitCode,
    canvasShown: !document.getElementById('screen').hidden,
    console: [...document.querySelectorAll('#console > div:not(.error)')].map((d) => d.textContent),
    errors: [...document.querySelectorAll('#console > div.error')].map((d) => d.textContent),
    download: document.getElementById('download').hidden ? null : document.getElementById('download').download,
    keys: window.scapeKeys,
  }));
}

function checkQuiet(what, log, expectedErrors = []) {
  check(log.pageErrors.length === 0, `${what}: the page threw: ${log.pageErrors.join('; ')}`);
  check(same(log.errors, expectedErrors),
    `${what}: console errors ${JSON.stringify(log.errors)}, expected ${JSON.stringify(expectedErrors)}`);
}

async function checkEnd(what, page, ref) {
  const end = await ending(page);
  check(end.exit === ref.run.exit, `${what}: exit code ${end.exit}, native ${ref.run.exit}`);
  check(!end.canvasShown, `${what}: the canvas is still shown after Esc`);
  check(same(end.console, ref.run.console),
    `${what}: the page shows ${JSON.stringify(end.console)}, native ${JSON.stringify(ref.run.console)}`);
  check(same(end.errors, ref.run.errors), `${what}: error lines ${JSON.stringify(end.errors)}`);
  return end;
}

// ---- The picture on the screen -------------------------------------------

// Where the canvas and the picture's rectangle are, in CSS pixels and in
// the canvas's device pixels.
const canvasPlace = (page) =>
  page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const box = canvas.getBoundingClientRect();
    const at = Module._scape_layout(canvas.width, canvas.height) >> 2;
    const [x, y, w, h] = Module.HEAP32.subarray(at, at + 4);
    const scale = canvas.width / box.width;
    return {
      canvas: { x: box.x, y: box.y, width: box.width, height: box.height },
      device: { width: canvas.width, height: canvas.height, dpr: devicePixelRatio },
      picture: { x: box.x + x / scale, y: box.y + y / scale, width: w / scale, height: h / scale },
      inDevice: { x, y, width: w, height: h },
    };
  });

// What the screen shows of the canvas, device pixel by device pixel, once
// no notice is over it (a notice goes after about two seconds).
async function screenOfCanvas(page, place) {
  await page.waitForFunction(() => document.getElementById('notice').hidden, null, Patience);
  const shot = decodeTruecolourPng(await page.screenshot());
  const dpr = place.device.dpr;
  const left = Math.round(place.canvas.x * dpr), top = Math.round(place.canvas.y * dpr);
  const { width, height } = place.device;
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; ++y)
    shot.rgba.copy(rgba, y * width * 4, ((top + y) * shot.width + left) * 4, ((top + y) * shot.width + left + width) * 4);
  return rgba;
}

// Where the edges between source pixels fall along an output row that
// shows one source row, against where an even enlargement puts them (edge
// c at c * width / 320 of the rectangle). Every output pixel is a source
// pixel's colour or, across an edge, a blend of the two; the blend's
// weight w places the edge: the scaling's linear step is one pixel of the
// picture enlarged m times wide (r = width / (320 m) output pixels), so
// the edge is (0.5 - w) r from the blended pixel's centre. Answers the
// largest departure in output pixels, or null when the row blends rows.
// Edges where no pixel blends lie within (1 - r) / 2 of that pixel's side.
function edgeDeparture(screen, stride, place, oy, source) {
  const { x: px, width: pw } = place.inDevice;
  const r = pw / (ScreenWidth * Math.ceil(pw / ScreenWidth));
  const runs = [];
  for (let x = 0; x < ScreenWidth; ++x) {
    const c = [...source.subarray(4 * x, 4 * x + 3)];
    if (runs.length && same(runs[runs.length - 1].colour, c)) continue;
    runs.push({ colour: c, start: x });
  }
  const pixel = (x) => [...screen.subarray(4 * (oy * stride + px + x), 4 * (oy * stride + px + x) + 3)];
  if (!same(pixel(0), runs[0].colour)) return null;
  let i = 0, worst = 0;
  // Eight-bit channels place an edge only as well as its colours differ:
  // edges of close colours are not measured.
  const contrast = (a, b) => a.reduce((sum, v, k) => sum + (b[k] - v) ** 2, 0);
  const edge = (at) => {
    if (contrast(runs[i - 1].colour, runs[i].colour) >= 64 * 64)
      worst = Math.max(worst, Math.abs(at - (runs[i].start * pw) / ScreenWidth));
  };
  for (let x = 1; x < pw; ++x) {
    const p = pixel(x);
    if (same(p, runs[i].colour)) continue;
    if (i + 1 >= runs.length) return null;
    if (same(p, runs[++i].colour)) {
      edge(x);
      continue;
    }
    const a = runs[i - 1].colour, b = runs[i].colour;
    let num = 0;
    for (let k = 0; k < 3; ++k) num += (p[k] - a[k]) * (b[k] - a[k]);
    const w = num / contrast(a, b);
    if (w < 0 || w > 1 || !p.every((v, k) => Math.abs(v - (a[k] + w * (b[k] - a[k]))) <= 2)) return null;
    edge(x + 0.5 + (0.5 - w) * r);
    if (x + 1 < pw && !same(pixel(x + 1), runs[i].colour)) return null;
  }
  return i === runs.length - 1 ? { worst, bound: (1 - r) / 2 } : null;
}

// The page is held (Pause) so that what it shows stays; then what the
// screen shows of the canvas must be the window's sharp scaling of the
// refresh, pixel for pixel, and the pixels even.
async function checkSharp(what, page) {
  const place = await canvasPlace(page);
  const { width, height, dpr } = place.device;
  check(Math.abs(width - place.canvas.width * dpr) <= 1 && Math.abs(height - place.canvas.height * dpr) <= 1,
    `${what}: the canvas is ${width}x${height} for ${place.canvas.width}x${place.canvas.height} CSS pixels at ${dpr}`);
  const shot = await grab(page);
  const expected = nativeScaling(refreshWords(shot), width, height);
  const screen = await screenOfCanvas(page, place);
  let wrong = 0, first = -1;
  for (let i = 0; i < width * height; ++i)
    if (screen[4 * i] !== expected[4 * i] || screen[4 * i + 1] !== expected[4 * i + 1] || screen[4 * i + 2] !== expected[4 * i + 2]) {
      if (first < 0) first = i;
      ++wrong;
    }
  check(wrong === 0, `${what}: ${wrong} of ${width}x${height} device pixels differ from the window's sharp ` +
    `scaling, the first at ${first % width}, ${Math.floor(first / width)}`);

  // The rows measured are those that show one source row alone: where the
  // vertical step samples the enlarged picture inside one source row's
  // block (at (y + 1/2) * 200 n / height - 1/2, n the whole factor).
  const { y: py, height: ph } = place.inDevice;
  const n = Math.ceil(ph / ScreenHeight), size = ScreenHeight * n;
  let worst = 0, bound = 1, rows = 0;
  for (let y = 0; y < ph; ++y) {
    const u = Math.max(0, ((2 * y + 1) * size - ph) / (2 * ph));
    const sy = Math.floor(Math.floor(u) / n);
    if (Math.floor(Math.min(Math.floor(u) + 1, size - 1) / n) !== sy && u !== Math.floor(u)) continue;
    const d = edgeDeparture(screen, width, place, py + y, shot.picture.subarray(sy * ScreenWidth * 4, (sy + 1) * ScreenWidth * 4));
    if (!check(d !== null, `${what}: output row ${y} does not show source row ${sy}`)) break;
    worst = Math.max(worst, d.worst);
    bound = d.bound;
    ++rows;
  }
  // Nearest-neighbour enlargement by a fraction puts edges up to half a
  // pixel off; the sharp scaling only within its linear step, and the
  // rounding of its weights to 256ths.
  check(rows >= 20 && worst <= bound + 0.02, `${what}: edges between pixels depart from an even ` +
    `${(place.inDevice.width / ScreenWidth).toFixed(3)} by up to ${worst.toFixed(3)} output pixels, more than ` +
    `${bound.toFixed(3)} (${rows} rows measured)`);
  return place;
}

async function pause(page) {
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => Module.scapePaused === true, null, Patience);
  // Let the last refresh reach the canvas.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// ---- Recordings ----------------------------------------------------------

const RefreshRate = 125875 / 1796;
// Frame n's time in seconds: its refresh's.
const frameTime = (n) => (n * 1796) / 125875;
const KeyFrameEvery = 70;
const EbmlMagic = Buffer.from([0x1a, 0x45, 0xdf, 0xa3]);
const MatroskaCues = Buffer.from([0x1c, 0x53, 0xbb, 0x6b]); // the index of the key frames

// The top-level boxes of an MP4 file, in order.
function mp4Boxes(bytes) {
  const boxes = [];
  for (let at = 0; at + 8 <= bytes.length && boxes.length < 100;) {
    let size = bytes.readUInt32BE(at);
    if (size === 1 && at + 16 <= bytes.length) size = Number(bytes.readBigUInt64BE(at + 8));
    else if (size === 0) size = bytes.length - at;
    boxes.push(bytes.toString('latin1', at + 4, at + 8));
    if (size < 8) break;
    at += size;
  }
  return boxes;
}

// A recording read back with ffprobe and ffmpeg: its container and the
// duration it gives, its video stream, each packet's time (in the stream's
// time base, and in seconds) and whether it is a key frame, the sizes of
// the frames decoded, and the last two frames' RGB bytes.
function readRecording(bytes) {
  const file = scratchFile(bytes);
  const probe = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v:0',
    '-show_entries', 'format=format_name,duration:stream=codec_name,width,height,nb_read_frames,time_base,duration_ts' +
    ':packet=pts,pts_time,flags:frame=width,height', '-of', 'json', file],
  { maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'pipe'] }));
  const stream = probe.streams[0] || {};
  const frames = Number(stream.nb_read_frames) || 0;
  const entries = probe.packets_and_frames || [];
  const packets = entries.filter((e) => e.type === 'packet')
    .map((p) => ({ pts: Number(p.pts), time: Number(p.pts_time), key: p.flags.startsWith('K') }))
    .sort((a, b) => a.pts - b.pts);
  const sizes = [...new Set(entries.filter((e) => e.type === 'frame').map((f) => `${f.width}x${f.height}`))];
  const tail = frames ? execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select=gte(n\\,${Math.max(0, frames - 2)})`,
    '-fps_mode', 'passthrough', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
  { maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'pipe'] })
    : Buffer.alloc(0);
  const one = (stream.width || 0) * (stream.height || 0) * 3;
  const [, units] = String(stream.time_base).split('/').map(Number);
  return {
    format: probe.format.format_name, duration: Number(probe.format.duration), codec: stream.codec_name,
    width: stream.width, height: stream.height, frames, units, durationUnits: Number(stream.duration_ts),
    packets, times: packets.map((p) => p.time), sizes,
    last: tail.subarray(Math.max(0, tail.length - one)),
    previous: tail.length >= 2 * one ? tail.subarray(tail.length - 2 * one, tail.length - one) : null,
  };
}

// The peak signal-to-noise ratio of a decoded picture (RGB) against the
// canvas's (RGBA), over a rectangle of the canvas, in dB.
function psnr(rgb, rgba, stride, { x, y, width, height }) {
  let sum = 0;
  for (let row = y; row < y + height; ++row)
    for (let col = x; col < x + width; ++col)
      for (let k = 0; k < 3; ++k) sum += (rgb[3 * (row * stride + col) + k] - rgba[4 * (row * stride + col) + k]) ** 2;
  return 10 * Math.log10((255 * 255 * width * height * 3) / Math.max(sum, 1e-9));
}

const recordState = (page) =>
  page.evaluate(() => {
    const button = document.getElementById('record');
    return { pressed: button.getAttribute('aria-pressed'), text: button.textContent, disabled: button.disabled, title: button.title };
  });
// The page has chosen its recorder: the control's title says which.
const recorderChosen = (page) =>
  page.waitForFunction(() => /: (WebCodecs|MediaRecorder), |cannot record/.test(document.getElementById('record').title),
    null, Patience);

// The control in the same task as the retrace count, so that the count is
// the one at the start or the end of the recording.
const clickRecord = (page) =>
  page.evaluate(() => {
    const retraces = Module.scapeRetraces();
    document.getElementById('record').click();
    return retraces;
  });

// A download that is a recording: its name, its bytes and what ffprobe
// reads in it.
async function savedRecording(what, download, pattern) {
  const name = download.suggestedFilename();
  check(pattern.test(name), `${what}: the recording is named ${name}`);
  const bytes = fs.readFileSync(await download.path());
  check(bytes.subarray(0, 4).equals(EbmlMagic) || !name.endsWith('.webm'), `${what}: ${name} is not a WebM (no EBML header)`);
  check(mp4Boxes(bytes)[0] === 'ftyp' || !name.endsWith('.mp4'), `${what}: ${name} is not an MP4 (no ftyp box first)`);
  return { name, bytes, video: readRecording(bytes) };
}

// Until the recording under way has been given n frames.
const waitForRecorded = (page, n) =>
  page.waitForFunction((n) => Module.scapeRecording && Module.scapeRecording.frames >= n, n, Patience);
// The recorder's own state ('recording', 'paused', 'inactive').
const waitForRecorder = (page, state) =>
  page.waitForFunction((state) => Module.scapeRecording && Module.scapeRecording.state === state, state, Patience)
    .then(() => true, () => false);
// What the page's recording says of itself.
const recordingState = (page) =>
  page.evaluate(() => {
    const r = Module.scapeRecording;
    return { method: r.method, form: r.form, frames: r.frames, width: r.width, height: r.height, deepest: r.deepest,
      waits: r.waits, bitsPerSecond: r.bitsPerSecond };
  });

// Slows the page down: each retrace's call into it is made to take ms
// longer, as on a slow machine, so that the program is always late.
const slowDown = (page, ms) =>
  page.evaluate((ms) => {
    const hook = Module.scapeOnRetrace;
    Module.scapeOnRetrace = () => {
      hook();
      for (const until = performance.now() + ms; performance.now() < until;);
    };
  }, ms);

// Records with the control: `frames` retraces of flight, held on the way
// when asked until the recorder says it is paused, `meanwhile` done after
// a second of it when given, and stopped with the run held, once the last
// frame is in. The lengths are counted in the program's retraces, not in
// the time a busy browser takes for them. Answers the download, what the
// page said, the frames given and the retraces waited meanwhile, the
// control and the frames given at one moment on the way, the recording's
// own account, the seconds it took, and the picture the run was held on.
async function recordFlight(page, frames, { hold = false, meanwhile = null, clicked = null } = {}) {
  const started = Date.now();
  const first = clicked ?? (await clickRecord(page));
  let during = null;
  if (hold || meanwhile) {
    await waitForRecorded(page, Math.ceil(RefreshRate) + 2);
    during = await page.evaluate(() => {
      const button = document.getElementById('record');
      return { pressed: button.getAttribute('aria-pressed'), text: button.textContent, title: button.title,
        frames: Module.scapeRecording.frames };
    });
  }
  if (hold) {
    await pause(page);
    during.paused = await waitForRecorder(page, 'paused');
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => Module.scapePaused === false, null, Patience);
    during.resumed = await waitForRecorder(page, 'recording');
  }
  if (meanwhile) await meanwhile();
  await waitForRecorded(page, frames);
  await pause(page);
  await page.waitForTimeout(300);
  const shot = await grab(page);
  const account = await recordingState(page);
  const [download, last] = await Promise.all([page.waitForEvent('download'), clickRecord(page)]);
  const status = await page.textContent('#status');
  const written = await page.evaluate(() => Module.scapeRecording.frames);
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => Module.scapePaused === false, null, Patience);
  return { download, status, during, written, retraces: last - first, account, seconds: (Date.now() - started) / 1000, shot };
}

// The size a recording made with WebCodecs has: even, exactly 4:3, within
// a few pixels of the picture's device pixels on the canvas as it began.
function checkFrameSize(what, video, account, picture) {
  const { width, height } = video;
  check(width % 2 === 0 && height % 2 === 0 && width * 3 === height * 4 &&
    Math.abs(width - picture.width) <= 8 && Math.abs(height - picture.height) <= 6 &&
    width === account.width && height === account.height,
  `${what}: the video is ${width}x${height}, the recording says ${account.width}x${account.height}, for a picture ` +
    `of ${picture.width}x${picture.height} device pixels`);
  check(same(video.sizes, [`${width}x${height}`]), `${what}: the frames decoded are ${video.sizes.join(', ')}`);
}

// A recording made with WebCodecs, read back: a frame for each retrace
// given, each at its own refresh's time to the file's time scale (MP4:
// 1796 in 125875 a second, exactly; WebM: the millisecond), a key frame
// at every 70th, the duration ffprobe reads and the file's index of the
// frames (with which checkPlayer has a player seek), one size for every
// frame (checkFrameSize), and the last frame
// the picture the run was held on, scaled to that size. A frame of
// another refresh of the flight is some 17 to 27 dB from it, the right
// one at least the form's fidelity (H.264 and VP9 well over 30 dB at the
// rate the page asks, VP8 near 28 at any rate). Answers the last frame's
// figure and the one before's.
function checkWebCodecsVideo(what, saved, r, picture, form) {
  const { video, bytes, name } = saved;
  const n = r.written;
  check(r.written === r.retraces && video.frames === n && video.packets.length === n,
    `${what}: ${video.frames} frames and ${video.packets.length} packets in the video, ${r.written} given for ` +
    `${r.retraces} retraces waited`);
  check(video.codec === form.codec && name.endsWith(`.${form.extension}`),
    `${what}: ${name} is ${video.codec} in ${video.format}, not ${form.codec}`);
  const late = video.packets.map((p, k) => [k, p.pts - frameTime(k) * video.units]).filter(([, d]) => Math.abs(d) > 0.5 + 1e-6);
  check(late.length === 0, `${what}: ${late.length} frames off their refresh's time by more than the time scale ` +
    `(1/${video.units} s), the first ${JSON.stringify(late.slice(0, 3))}`);
  const keys = video.packets.map((p, k) => (p.key ? k : -1)).filter((k) => k >= 0);
  const missing = [...Array(Math.ceil(n / KeyFrameEvery)).keys()].map((i) => i * KeyFrameEvery).filter((k) => !keys.includes(k));
  check(missing.length === 0, `${what}: frames ${missing.join(', ')} are not key frames (the key frames: ${keys.join(', ')})`);
  check(Math.abs(video.duration - frameTime(n)) <= 1e-3,
    `${what}: ffprobe reads a duration of ${video.duration} s, ${n} frames last ${frameTime(n).toFixed(6)} s`);
  if (form.extension === 'mp4') {
    check(video.units === 125875 && video.durationUnits === n * 1796,
      `${what}: the track lasts ${video.durationUnits} in 1/${video.units} s, not ${n} x 1796 in 1/125875`);
    const boxes = mp4Boxes(bytes);
    check(boxes.indexOf('moov') > 0 && boxes.indexOf('moov') < boxes.indexOf('mdat'),
      `${what}: the MP4's boxes are ${boxes.join(', ')}: no index (moov) before the frames`);
  } else {
    check(bytes.includes(MatroskaCues), `${what}: the WebM has no index of its key frames (Cues)`);
  }
  checkFrameSize(what, video, r.account, picture);
  const held = nativeScaling(refreshWords(r.shot), video.width, video.height);
  const whole = { x: 0, y: 0, width: video.width, height: video.height };
  const last = psnr(video.last, held, video.width, whole);
  const before = video.previous ? psnr(video.previous, held, video.width, whole) : 0;
  check(last >= form.fidelity && last >= before + 3, `${what}: the video's last frame is ${last.toFixed(1)} dB from ` +
    `the picture the run was held on, the one before ${before.toFixed(1)} dB`);
  return { last, before };
}

// What MediaRecorder made, which stamps the frames as they reach it and
// drops those its encoder has no time for: whichever last frame it kept
// must be a picture of the flight, not a cleared drawing buffer (a flight
// has hundreds of colours, a blank frame a few). How close it is to the
// picture the run was held on is printed, not judged: on a busy machine
// the last frame may not reach the encoder before it stops, however long
// the page waits after handing it over (seen on two cores: 20.8 dB).
function checkLastFrame(what, video, shot, place) {
  const quality = psnr(video.last, nativeScaling(refreshWords(shot), place.device.width, place.device.height),
    place.device.width, place.inDevice);
  const { x, y, width, height } = place.inDevice, stride = place.device.width;
  const colours = new Set();
  for (let row = y; row < y + height; row += 4)
    for (let col = x; col < x + width; col += 4) {
      const at = 3 * (row * stride + col);
      colours.add((video.last[at] << 16) | (video.last[at + 1] << 8) | video.last[at + 2]);
    }
  check(colours.size >= 64, `${what}: the video's last frame has ${colours.size} colours, not a picture of the flight`);
  return quality;
}

// The browser's own player on the file it offered (its blob: URL): the
// duration it reads, and a seek to the middle, which needs the index.
async function checkPlayer(what, page, download, n) {
  const played = await page.evaluate(async (url) => {
    const video = document.createElement('video');
    video.muted = true;
    video.src = url;
    await new Promise((loaded, failed) => {
      video.onloadedmetadata = loaded;
      video.onerror = () => failed(new Error(video.error ? video.error.message : 'the video does not load'));
    });
    const seekable = video.seekable.length ? video.seekable.end(0) : 0;
    video.currentTime = video.duration / 2;
    await new Promise((r) => (video.onseeked = r));
    return { duration: video.duration, seekable, at: video.currentTime };
  }, download.url()).catch((e) => ({ error: String(e) }));
  check(Math.abs(played.duration - frameTime(n)) <= 1e-3 && Math.abs(played.seekable - played.duration) <= 1e-3 &&
    Math.abs(played.at - played.duration / 2) <= 1e-3,
  `${what}: the browser's player gives ${JSON.stringify(played)} for ${n} frames of ${frameTime(n).toFixed(6)} s`);
}

const H264 = { codec: 'h264', extension: 'mp4', title: 'WebCodecs, H.264 in MP4', fidelity: 30 };
const MediaRecorderVp9 = { codec: 'vp9', extension: 'webm', title: 'MediaRecorder, VP9 in WebM' };

// Two seconds of flight (140 retraces) recorded with the control, the run
// held on the way: the control's title names the recorder before and says
// Stop while recording, its clock the seconds given; the recorder is
// paused while the run is held, and no key reaches the program; then
// Shift+F12 starts and stops the next one, numbered after it. The flight
// should move, so that every frame differs.
//
// With WebCodecs (form H264) the video is held to every verdict of
// checkWebCodecsVideo. With MediaRecorder what only real time shows is not
// a verdict: it stamps the frames as they reach it and drops those its
// encoder has no time for, so a busy machine's video holds fewer frames,
// at a lower rate, and may end a frame or more early. All three are
// printed.
async function checkRecording(page, what, form) {
  stage(what);
  await recorderChosen(page);
  const idle = { pressed: 'false', text: 'Record', disabled: false, title: `Record a video (Shift+F12): ${form.title}` };
  check(same(await recordState(page), idle), `${what}: the Record control is ${JSON.stringify(await recordState(page))} before recording`);
  const place = await canvasPlace(page);
  const keys = await keysRead(page);
  const pattern = new RegExp(`^[a-z]+-\\d{4}\\.${form.extension}$`);
  const r = await recordFlight(page, 140, { hold: true });
  const clock = Math.floor(r.during.frames / RefreshRate);
  check(r.during.pressed === 'true' && r.during.text === `Stop 0:${String(clock).padStart(2, '0')}` &&
    clock >= 1 && /^Stop/.test(r.during.title),
  `${what}: the control while recording is ${JSON.stringify(r.during)}`);
  check(r.during.paused && r.during.resumed,
    `${what}: the recorder was ${r.during.paused ? '' : 'not '}paused while the run was held and ` +
    `${r.during.resumed ? '' : 'not '}resumed after`);
  check(new RegExp(`^saved [a-z]+-\\d{4}\\.${form.extension} \\(0:0\\d, \\d+ frames\\)$`).test(r.status),
    `${what}: the status line says "${r.status}"`);
  check(r.status.endsWith(`, ${r.written} frames)`), `${what}: the status line says "${r.status}" for ${r.written} frames`);
  const saved = await savedRecording(what, r.download, pattern);
  const { video, name } = saved;
  check(r.written === r.retraces, `${what}: ${r.written} frames given for ${r.retraces} retraces waited`);
  let said;
  if (r.account.method === 'WebCodecs') {
    const q = checkWebCodecsVideo(what, saved, r, place.inDevice, form);
    await checkPlayer(what, page, r.download, r.written);
    said = `${video.frames} in the video, the last ${q.last.toFixed(1)} dB from the picture (the one before ` +
      `${q.before.toFixed(1)}), ${video.width}x${video.height}, the run held for the encoder after ${r.account.waits} of them`;
  } else {
    check(video.codec === form.codec && video.width === place.device.width && video.height === place.device.height,
      `${what}: the video is ${video.codec} ${video.width}x${video.height}, the canvas ${place.device.width}x${place.device.height}`);
    check(video.frames >= 1 && video.frames <= r.written, `${what}: ${video.frames} frames in the video, ${r.written} given`);
    const spans = video.times.slice(1).map((t, i) => t - video.times[i]);
    const rate = (video.times.length - 1) / Math.max(1e-9, video.times[video.times.length - 1] - video.times[0] - Math.max(0, ...spans));
    const quality = checkLastFrame(what, video, r.shot, place);
    said = `${video.frames} in the video at ${rate.toFixed(2)} a second, the last ${quality.toFixed(1)} dB from the picture`;
  }
  check(r.account.method === form.title.split(',')[0], `${what}: recorded with ${r.account.method}`);
  const after = await recordState(page);
  check(same(after, idle), `${what}: the control after recording is ${JSON.stringify(after)}`);

  // Shift+F12 starts the next one, numbered after it, and stops it.
  await page.keyboard.press('Shift+F12');
  check((await recordState(page)).pressed === 'true', `${what}: Shift+F12 did not start a recording`);
  await waitForRecorded(page, 35);
  const [next] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Shift+F12')]);
  const number = (file) => Number(file.match(/(\d{4})\./)[1]);
  const again = await savedRecording(`${what}, Shift+F12`, next, pattern);
  check(number(again.name) === number(name) + 1, `${what}: Shift+F12 saved ${again.name} after ${name}`);
  check(again.video.frames >= 1, `${what}: Shift+F12 recorded ${again.video.frames} frames of half a second`);
  await waitFrames(page, 3);
  check((await keysRead(page)).count === keys.count, `${what}: the Record control or Shift+F12 reached the program`);
  console.log(`${what}: recordings checked (${r.written} frames given in ${r.seconds.toFixed(2)} s, ${said})`);
}

// WebCodecs on a slow page: each retrace's call into the page takes 25 ms
// more, so that the program is always late and the page has control only
// now and then; and the muxer's file, loaded with the first recording,
// comes only when the test lets it. Until it has come the first frame
// waits, and the run is held: the retraces stand still, and no frame is
// lost. Then a second of flight, the page resized on the way (the video
// keeps its size, the picture scaled into it), and more: every retrace
// waited for is a frame at its own time.
async function slowRecording(browser, base) {
  stage('WebCodecs on a slow page');
  const context = await browser.newContext(Desktop);
  let release, asked = 0;
  const released = new Promise((r) => (release = r));
  await context.route('**/mediabunny.js', async (route) => {
    ++asked;
    const response = await route.fetch();
    await released;
    await route.fulfill({ response });
  });
  const { page, log } = await openProgram(context, base, 'juliascape');
  try {
    await waitForFlight(page);
    await recorderChosen(page);
    const place = await canvasPlace(page);
    await slowDown(page, 25);
    const first = await clickRecord(page);
    for (const until = Date.now() + Patience.timeout; !asked && Date.now() < until;) await page.waitForTimeout(20);
    await waitForRecorded(page, 1);
    const r0 = await retraces(page);
    await page.waitForTimeout(500);
    const waited = { retraces: (await retraces(page)) - r0, frames: await page.evaluate(() => Module.scapeRecording.frames) };
    check(asked >= 1 && r0 === first + 1 && same(waited, { retraces: 0, frames: 1 }),
      `slow page: while the muxer was not there the run went on: ${r0 - first} retraces came before the hold, ` +
      `${JSON.stringify(waited)} in the half second after`);
    release();
    const resized = { width: 900, height: 700 };
    const r = await recordFlight(page, 210, {
      clicked: first,
      meanwhile: async () => {
        await page.setViewportSize(resized);
        await page.waitForFunction((w) => document.getElementById('screen').width === w, resized.width, Patience);
        await waitFrames(page, 10);
      },
    });
    const after = await canvasPlace(page);
    const saved = await savedRecording('slow page', r.download, /^juliascape-\d{4}\.mp4$/);
    check(after.inDevice.width !== place.inDevice.width, `slow page: the resize left the picture ${after.inDevice.width} wide`);
    const q = checkWebCodecsVideo('slow page', saved, r, place.inDevice, H264);
    check(r.account.deepest <= 5, `slow page: up to ${r.account.deepest} frames waited for the encoder at once`);
    console.log(`slow page: ${r.written} frames in ${r.seconds.toFixed(1)} s, all in the video at their times, ` +
      `${saved.video.width}x${saved.video.height} before and after the resize to a picture of ` +
      `${after.inDevice.width}x${after.inDevice.height}, the last ${q.last.toFixed(1)} dB from the picture ` +
      `(the one before ${q.before.toFixed(1)}); the run was held for the encoder after ${r.account.waits} frames, ` +
      `up to ${r.account.deepest} waiting`);
    checkQuiet('slow page', log);
  } finally {
    release();
    await context.close();
  }
}

// The other forms of WebCodecs where the browser encodes no H.264 (VP9 in
// WebM) or neither it nor VP9 (VP8): every frame at its time to the
// millisecond, the duration and the index; an encoder that fails; and a
// page left while recording, which waits for no encoder, still offers a
// complete file of the frames encoded so far.
async function otherForms(browser, base) {
  const forms = [
    { refused: ['avc1'], form: { codec: 'vp9', extension: 'webm', title: 'WebCodecs, VP9 in WebM', fidelity: 30 } },
    { refused: ['avc1', 'vp09'], form: { codec: 'vp8', extension: 'webm', title: 'WebCodecs, VP8 in WebM', fidelity: 25 } },
  ];
  for (const { refused, form } of forms) {
    const what = `WebCodecs, ${form.codec}`;
    stage(what);
    const context = await browser.newContext(Desktop);
    await context.addInitScript((refused) => {
      const supported = VideoEncoder.isConfigSupported.bind(VideoEncoder);
      VideoEncoder.isConfigSupported = (config) =>
        refused.some((c) => config.codec.startsWith(c)) ? Promise.resolve({ supported: false, config }) : supported(config);
    }, refused);
    const { page, log } = await openProgram(context, base, 'mandelscape');
    await waitForFlight(page);
    await recorderChosen(page);
    const title = (await recordState(page)).title;
    check(title === `Record a video (Shift+F12): ${form.title}`, `${what}: the control's title is "${title}"`);
    const place = await canvasPlace(page);
    const r = await recordFlight(page, 100);
    const saved = await savedRecording(what, r.download, new RegExp(`^mandelscape-\\d{4}\\.${form.extension}$`));
    const q = checkWebCodecsVideo(what, saved, r, place.inDevice, form);
    await checkPlayer(what, page, r.download, r.written);
    checkQuiet(what, log);
    await context.close();
    console.log(`${what}: ${r.written} frames at their times in ${saved.name}, the last ${q.last.toFixed(1)} dB ` +
      `from the picture (the one before ${q.before.toFixed(1)})`);
  }

  // An encoder that takes the form it said it would, then fails: the
  // recording ends and says why, and the run goes on, never held for it.
  stage('WebCodecs: an encoder that fails');
  const failing = await browser.newContext(Desktop);
  await failing.addInitScript(() => {
    const configure = VideoEncoder.prototype.configure;
    VideoEncoder.prototype.configure = function (config) {
      return configure.call(this, { ...config, codec: 'avc1.ff00ff' });
    };
  });
  const broken = await openProgram(failing, base, 'juliascape');
  await waitForFlight(broken.page);
  await recorderChosen(broken.page);
  let offers = 0;
  broken.page.on('download', () => ++offers);
  await broken.page.click('#record');
  const ended = await broken.page.waitForFunction(() => document.getElementById('record').getAttribute('aria-pressed') === 'false',
    null, Patience).then(() => true, () => false);
  const said = await broken.page.textContent('#status');
  const going = await goesOn(broken.page, await retraces(broken.page));
  check(ended && /^cannot record: ./.test(said) && going && offers === 0,
    `an encoder that fails: the recording ${ended ? 'ended' : 'went on'}, the status line says "${said}", the run ` +
    `${going ? 'went on' : 'stood still'}, ${offers} files offered`);
  checkQuiet('an encoder that fails', broken.log);
  await failing.close();
  console.log(`an encoder that fails: "${said}"`);

  stage('WebCodecs: a page left while recording');
  const leaving = await browser.newContext(Desktop);
  const left = await openProgram(leaving, base, 'juliascape');
  await waitForFlight(left.page);
  await recorderChosen(left.page);
  const dialogs = [];
  left.page.on('dialog', (d) => (dialogs.push(d.type()), d.accept()));
  await left.page.click('#record');
  await waitForRecorded(left.page, 105);
  const given = await left.page.evaluate(() => Module.scapeRecording.frames);
  const [offered] = await Promise.all([left.page.waitForEvent('download'), left.page.goto(`${base}/index.html`)]);
  const gathered = await savedRecording('a page left', offered, /^juliascape-\d{4}\.mp4$/);
  const { video } = gathered;
  const times = video.packets.every((p, k) => Math.abs(p.pts - frameTime(k) * video.units) <= 0.5 + 1e-6);
  check(same(dialogs, ['beforeunload']) && video.frames >= 1 && video.frames === video.packets.length && times &&
    Math.abs(video.duration - frameTime(video.frames)) <= 1e-3,
  `a page left while recording: asked ${JSON.stringify(dialogs)}, offered ${video.frames} frames (${given} or more ` +
    `given), their times ${times ? '' : 'not '}their refreshes', lasting ${video.duration} s`);
  await leaving.close();
  console.log(`WebCodecs: VP9 and VP8 in WebM, a failing encoder, and a page left (${video.frames} frames of ${given} ` +
    'or more given) checked');
}

// Where the browser lacks what recording needs, the control is disabled
// and says why, and Shift+F12 does nothing. Where it has no WebCodecs
// encoder, MediaRecorder records the canvas: its own frames where it can
// make them, else the canvas's stream, at most one for each screen update
// (60 a second here), and where it records no WebM, an MP4.
async function recordingElsewhere(browser, base) {
  stage('recording where the browser lacks a part');
  const noEncoder = () => delete window.VideoEncoder;
  const lacking = [
    { what: 'no encoder and no MediaRecorder', script: () => {
      delete window.VideoEncoder;
      delete window.MediaRecorder;
    }, title: 'This browser cannot record video: it has no WebCodecs video encoder and no MediaRecorder.' },
    { what: 'no video stream', script: () => {
      delete window.VideoEncoder;
      delete window.MediaStreamTrackGenerator;
      delete HTMLCanvasElement.prototype.captureStream;
    }, title: 'This browser cannot record video: it cannot make a video stream of the picture.' },
    { what: 'no video form', script: () => {
      VideoEncoder.isConfigSupported = (config) => Promise.resolve({ supported: false, config });
      MediaRecorder.isTypeSupported = () => false;
    }, title: 'This browser cannot record video as WebM or MP4.' },
  ];
  for (const [i, c] of lacking.entries()) {
    const context = await browser.newContext(Desktop);
    await context.addInitScript(c.script);
    const { page, log } = await openProgram(context, base, 'juliascape');
    await recorderChosen(page);
    const state = await recordState(page);
    check(same(state, { pressed: 'false', text: 'Record', disabled: true, title: c.title }),
      `${c.what}: the Record control is ${JSON.stringify(state)}`);
    if (i === 0) {
      await waitForFlight(page);
      const keys = await keysRead(page);
      let downloads = 0;
      page.on('download', () => ++downloads);
      await page.keyboard.press('Shift+F12');
      await waitFrames(page, 10);
      check((await recordState(page)).pressed === 'false' && downloads === 0 && (await keysRead(page)).count === keys.count,
        `${c.what}: Shift+F12 did something`);
    }
    checkQuiet(c.what, log);
    await context.close();
  }

  // No WebCodecs: MediaRecorder, with the browser's own frames.
  const fallback = await browser.newContext(Desktop);
  await fallback.addInitScript(noEncoder);
  const recorded = await openProgram(fallback, base, 'juliascape');
  await waitForFlight(recorded.page);
  await checkRecording(recorded.page, 'MediaRecorder', MediaRecorderVp9);
  checkQuiet('MediaRecorder', recorded.log);
  await fallback.close();

  // An encoder that takes no form is no encoder.
  stage('an encoder of no form');
  const formless = await browser.newContext(Desktop);
  await formless.addInitScript(() => (VideoEncoder.isConfigSupported = (config) => Promise.resolve({ supported: false, config })));
  const chosen = await openProgram(formless, base, 'juliascape');
  await recorderChosen(chosen.page);
  const title = (await recordState(chosen.page)).title;
  check(title === `Record a video (Shift+F12): ${MediaRecorderVp9.title}`, `an encoder of no form: the control's title is "${title}"`);
  await formless.close();

  stage("the canvas's stream");
  // The canvas's stream, in 2D and with WebGL (whose drawing buffer the
  // browser may clear once shown: the frame must be taken before).
  const streamedFrames = [];
  for (const query of ['', '?present=webgl']) {
    const what = `the canvas's stream${query && ', WebGL'}`;
    const streamed = await browser.newContext(Desktop);
    await streamed.addInitScript(() => {
      delete window.VideoEncoder;
      delete window.MediaStreamTrackGenerator;
    });
    const { page, log } = await openProgram(streamed, base, 'juliascape', query);
    await waitForFlight(page);
    await recorderChosen(page);
    const place = await canvasPlace(page);
    const r = await recordFlight(page, 105);
    const { video } = await savedRecording(what, r.download, /^juliascape-\d{4}\.webm$/);
    // The screen is updated at most 60 times a second here, and the stream
    // keeps a frame a screen update: how many is the browser's speed.
    check(r.written === r.retraces && video.frames <= r.written && video.frames >= 1,
      `${what}: ${video.frames} frames in the video for ${r.written} given and ${r.retraces} retraces`);
    const quality = checkLastFrame(what, video, r.shot, place);
    streamedFrames.push(`${video.frames} of ${r.written} frames, the last ${quality.toFixed(1)} dB from the picture`);
    checkQuiet(what, log);
    await streamed.close();
  }

  stage('MediaRecorder: a page left while recording');
  // Leaving the page while recording asks first; left, it offers what it
  // had gathered.
  const leaving = await browser.newContext(Desktop);
  await leaving.addInitScript(noEncoder);
  const left = await openProgram(leaving, base, 'juliascape');
  await waitForFlight(left.page);
  await recorderChosen(left.page);
  const dialogs = [];
  left.page.on('dialog', (d) => (dialogs.push(d.type()), d.accept()));
  await left.page.click('#record');
  // Gathered in half-second pieces: a second and a half of frames given
  // is at least one piece in the recorder's hands, however slow the page.
  await waitForRecorded(left.page, 105);
  await left.page.waitForTimeout(600);
  const [offered] = await Promise.all([left.page.waitForEvent('download'), left.page.goto(`${base}/index.html`)]);
  const gathered = await savedRecording('a page left', offered, /^juliascape-\d{4}\.webm$/);
  check(same(dialogs, ['beforeunload']) && gathered.video.frames >= 1,
    `MediaRecorder, a page left while recording: asked ${JSON.stringify(dialogs)}, offered ${gathered.video.frames} frames`);
  await leaving.close();

  stage('MediaRecorder: no WebM');
  const noWebm = await browser.newContext(Desktop);
  await noWebm.addInitScript(() => {
    delete window.VideoEncoder;
    const supported = MediaRecorder.isTypeSupported;
    MediaRecorder.isTypeSupported = (type) => !type.startsWith('video/webm') && supported.call(MediaRecorder, type);
  });
  const mp4 = await openProgram(noWebm, base, 'mandelscape');
  await waitForFlight(mp4.page);
  await recorderChosen(mp4.page);
  const mp4Title = (await recordState(mp4.page)).title;
  check(mp4Title === 'Record a video (Shift+F12): MediaRecorder, MP4', `no WebM: the control's title is "${mp4Title}"`);
  await mp4.page.keyboard.press('Shift+F12');
  await waitForRecorded(mp4.page, 35);
  const [download] = await Promise.all([mp4.page.waitForEvent('download'), mp4.page.keyboard.press('Shift+F12')]);
  const saved = await savedRecording('no WebM', download, /^mandelscape-\d{4}\.mp4$/);
  check(saved.video.format.includes('mp4') && saved.video.frames >= 1,
    `no WebM: the recording is ${saved.video.format} with ${saved.video.frames} frames`);
  checkQuiet('no WebM', mp4.log);
  await noWebm.close();
  console.log(`recording: the disabled control, MediaRecorder with its own frames, an encoder of no form, the ` +
    `canvas's stream (2D: ${streamedFrames[0]}; WebGL: ${streamedFrames[1]}), a page left and MP4 checked`);
}

// ---- The flight on a desktop ---------------------------------------------

// The flight held at its start, one step by an arrow key, then Esc; and on
// the way the picture at two page sizes, Pause, screenshots and fullscreen.
async function flight(browser, base, program, ref, more) {
  stage(`${program}: the flight`);
  const started = Date.now();
  const context = await browser.newContext(Desktop);
  const { page, log } = await openProgram(context, base, program);
  // Typed before the flight, 'a' is read at the end of its first frame, in
  // which the autopilot has not moved yet; from the second frame on the
  // autopilot is off and the camera stays where it started. Left on, the
  // autopilot would have turned it within the frames waited for here.
  await page.keyboard.press('a');
  await waitForRetrace(page, ref.run.flightRetrace + 10);
  const held = await grab(page);
  compareLandscape(`${program}, held at the start`, held, ref.rows(StartCamera));
  comparePicture(`${program}, held at the start`, held);

  await page.keyboard.press('ArrowRight');
  await waitFrames(page, 6);
  const stepped = await grab(page);
  compareLandscape(`${program}, after an arrow key`, stepped, ref.rows(SteppedCamera));

  const after = more && (await more(page, context));

  await page.keyboard.press('Escape');
  const end = await checkEnd(program, page, ref);
  if (after) await after();
  for (const k of end.keys.filter((k) => !['Alt', 'Shift', 'Control', 'Meta'].includes(k.key)))
    check(k.prevented, `${program}: the browser's own action for ${k.key} was not prevented`);

  const dump = ref.file('julia.8rw');
  if (dump === null) {
    check(end.download === null, `${program}: offers ${end.download} but writes no file`);
  } else if (check(end.download === 'julia.8rw', `${program}: offers ${end.download}, not julia.8rw`)) {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    check(download.suggestedFilename() === 'julia.8rw', `${program}: downloads ${download.suggestedFilename()}`);
    const bytes = fs.readFileSync(await download.path());
    check(bytes.equals(dump), `${program}: the downloaded julia.8rw (${bytes.length} bytes) differs from the native one`);
  }
  checkQuiet(program, log);
  await context.close();
  console.log(`${program}: flight, credits and files checked in ${((Date.now() - started) / 1000).toFixed(1)} s`);
}

// Pause holds the picture and the clock; the next key goes on without
// reaching the program, and nothing is made up. The button does the same.
async function checkPause(page) {
  stage('Pause');
  await waitFrames(page, 2);
  await pause(page);
  await checkNotice(page, 'Pause', 'paused');
  const before = await grab(page);
  const keys = await keysRead(page);
  const r0 = await retraces(page);
  await page.waitForTimeout(400);
  check((await retraces(page)) === r0, 'Pause: the retraces went on');
  check((await grab(page)).screen.equals(before.screen), 'Pause: the picture changed');
  await page.keyboard.press('2'); // would switch the sky off
  await page.waitForFunction(() => Module.scapePaused === false, null, Patience);
  const resumed = Date.now();
  check(await page.evaluate(() => document.getElementById('notice').hidden), 'Pause: "paused" stays after it');
  const r1 = await retraces(page);
  await page.waitForTimeout(300);
  const r2 = await retraces(page);
  const elapsed = Date.now() - resumed;
  // 0.4 s held would be 28 refreshes made up at once.
  check(r2 - r1 <= Math.ceil((elapsed * 70.086) / 1000) + 4,
    `Pause: ${r2 - r1} refreshes in the ${elapsed} ms after resuming`);
  check(await goesOn(page, r1), 'Pause: the run did not go on after a key');
  check((await keysRead(page)).count === keys.count, 'Pause: the key that resumed reached the program');

  await page.click('#pause');
  await page.waitForFunction(() => Module.scapePaused === true, null, Patience);
  const r3 = await retraces(page);
  await page.waitForTimeout(200);
  check((await retraces(page)) === r3, 'Pause button: the retraces went on');
  await page.click('#pause');
  await page.waitForFunction(() => Module.scapePaused === false, null, Patience);
  await waitFrames(page, 2);
  check((await keysRead(page)).count === keys.count, 'Pause button: a key byte reached the program');
}

// A hidden page holds the run as Pause does and goes on, without making
// up frames, once shown. Headless Chromium never hides a page, so the page
// is told it is hidden as a browser tells it.
async function checkHidden(page) {
  stage('a hidden page');
  const setHidden = (hidden) =>
    page.evaluate((hidden) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
  await setHidden(true);
  await page.waitForFunction(() => Module.scapeHidden === true, null, Patience);
  await page.waitForTimeout(50);
  const r0 = await retraces(page);
  await page.waitForTimeout(400);
  check((await retraces(page)) === r0, 'hidden page: the retraces went on');
  await setHidden(false);
  const shown = Date.now();
  const r1 = await retraces(page);
  await page.waitForTimeout(300);
  const made = (await retraces(page)) - r1;
  check(made <= Math.ceil(((Date.now() - shown) * 70.086) / 1000) + 4,
    `hidden page: ${made} refreshes in the ${Date.now() - shown} ms after it was shown again`);
  check(await goesOn(page, r1), 'hidden page: the run did not go on once shown');

  // A page hidden while recording may never be shown again: the recording
  // stops and is offered at once, every frame given in it.
  await page.click('#record');
  await waitForRecorded(page, 35);
  const [download] = await Promise.all([page.waitForEvent('download'), setHidden(true)]);
  const { video } = await savedRecording('hidden page', download, /^mandelscape-\d{4}\.mp4$/);
  const given = await page.evaluate(() => Module.scapeRecording.frames);
  check(video.frames >= 35 && video.frames === given,
    `hidden page: the recording stopped by hiding the page holds ${video.frames} frames of ${given} given`);
  check((await recordState(page)).pressed === 'false', 'hidden page: the recording goes on while hidden');
  await setHidden(false);
}

// The notice over the picture, as the page shows it: its text, and whether
// it is shown over the canvas (within the fullscreen element, if any), its
// pixels bright white glyphs on black.
async function checkNotice(page, what, text) {
  const n = await page.evaluate(() => {
    const notice = document.getElementById('notice');
    const box = notice.getBoundingClientRect();
    const canvas = document.getElementById('screen').getBoundingClientRect();
    const full = document.fullscreenElement;
    return {
      text: notice.textContent, shown: !notice.hidden,
      box: { x: box.x, y: box.y, width: box.width, height: box.height },
      over: box.width > 0 && box.left >= canvas.left && box.top >= canvas.top &&
        box.right <= canvas.right && box.bottom <= canvas.bottom,
      inFullscreen: !full || full.contains(notice),
    };
  });
  if (!check(n.shown && n.text === text && n.over && n.inFullscreen,
    `${what}: the notice ${JSON.stringify(n)} is not "${text}" over the picture`)) return;
  const { rgba } = decodeTruecolourPng(await page.screenshot({ clip: n.box }));
  let white = 0, black = 0;
  for (let i = 0; i < rgba.length; i += 4) {
    const v = rgba[i] + rgba[i + 1] + rgba[i + 2];
    if (v === 3 * 255) ++white;
    else if (v === 0) ++black;
  }
  check(white > 0 && black > 0, `${what}: the notice shows ${white} white and ${black} black pixels`);
}

// F12 and the button save the screenshot the window saves by default; the
// notice says so over the picture, and goes.
async function checkScreenshots(page) {
  stage('screenshots');
  await pause(page);
  const shot = await grab(page);
  for (const how of ['F12', 'button']) {
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      how === 'F12' ? page.keyboard.press('F12') : page.click('#shot'),
    ]);
    const name = download.suggestedFilename();
    check(/^[a-z]+scape-\d{4}\.png$/.test(name), `screenshot by ${how}: named ${name}`);
    await checkNotice(page, `screenshot by ${how}`, `saved ${name}`);
    const png = libpngRead(fs.readFileSync(await download.path()));
    if (!check(png.ok && png.width === 1600 && png.height === 1200 && png.bitDepth === 8 && png.colourType === 3,
      `screenshot by ${how}: ${JSON.stringify({ ...png, palette: undefined, pixels: undefined })}, ` +
      'not an 8-bit palette PNG of 1600x1200')) continue;
    check(same(png.palette, [...shot.palette].map(level)), `screenshot by ${how}: its palette is not the one in force`);
    let wrong = 0;
    for (let y = 0; y < 1200; ++y)
      for (let x = 0; x < 1600; ++x)
        if (png.pixels[y * 1600 + x] !== shot.screen[Math.floor(y / 6) * ScreenWidth + Math.floor(x / 5)]) ++wrong;
    check(wrong === 0, `screenshot by ${how}: ${wrong} pixels are not the picture's, each 5 wide and 6 tall`);
  }
  check((await page.evaluate(() => Module.scapePaused)) === true, 'screenshot: F12 or the button resumed the run');
  await page.waitForFunction(() => document.getElementById('notice').hidden, null, Patience);
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => Module.scapePaused === false, null, Patience);
}

// The button, F11 and Alt+Enter; none of them reaches the program.
async function checkFullscreen(page) {
  stage('fullscreen');
  const keys = await keysRead(page);
  const inFullscreen = () => page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id);
  const wait = (id) => page.waitForFunction((id) => (document.fullscreenElement ? document.fullscreenElement.id : null) === id, id, Patience);
  await page.click('#fullscreen');
  await wait('app');
  await page.keyboard.press('F11');
  await wait(null);
  await page.keyboard.press('Alt+Enter');
  await wait('app');
  check((await inFullscreen()) === 'app', 'fullscreen: Alt+Enter did not enter it');
  // The fullscreen page has no status line: the notice shows over the picture.
  const [shot] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('F12')]);
  await checkNotice(page, 'fullscreen', `saved ${shot.suggestedFilename()}`);
  await page.keyboard.press('F11');
  await wait(null);
  await waitFrames(page, 3);
  check((await keysRead(page)).count === keys.count, 'fullscreen: F11 or Alt+Enter reached the program');
}

// The help: its button, ? and Esc, none of which reaches the program;
// Esc with the help shown hides it and the flight goes on.
async function checkHelp(page) {
  stage('help');
  const help = () => page.evaluate(() => !document.getElementById('help').hidden);
  const keys = await keysRead(page);
  await page.click('#help-button');
  check(await help(), 'help: the button does not show it');
  check((await page.textContent('#help')).includes('Esc'), 'help: it does not name the keys');
  await page.click('#help-close');
  check(!(await help()), 'help: it does not close');
  await page.keyboard.press('?');
  check(await help(), 'help: ? does not show it');
  await page.keyboard.press('Escape');
  check(!(await help()), 'help: Esc does not hide it');
  const r = await retraces(page);
  check(await goesOn(page, r + 10), 'help: the flight did not go on after Esc hid the help');
  check((await page.evaluate(() => Module.scapeExitCode)) === undefined, 'help: Esc with the help shown ended the flight');
  await page.keyboard.press('?');
  check(await help(), 'help: ? does not show it again');
  await page.keyboard.press('?');
  check(!(await help()), 'help: ? does not hide it');
  await waitFrames(page, 3);
  check((await keysRead(page)).count === keys.count, 'help: ? or Esc reached the program');
}

// The desktop's extra checks, on juliascape's flight.
async function desktopMachine(page) {
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => Module.scapePaused === true, null, Patience);
  await checkSharp('1280x800', page);
  await page.setViewportSize({ width: 1000, height: 620 });
  await page.waitForFunction(() => document.getElementById('screen').width === 1000, null, Patience);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await checkSharp('1000x620', page);
  await page.setViewportSize(Desktop.viewport);
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => Module.scapePaused === false, null, Patience);
  await checkPause(page);
  await checkScreenshots(page);
  // The autopilot flies for the recording.
  await page.keyboard.press('a');
  await waitFrames(page, 4);
  await checkRecording(page, 'recording', H264);
  await page.keyboard.press('a');
  await waitFrames(page, 4);
  await checkFullscreen(page);
  await checkHelp(page);
  console.log('desktop: sharp pixels at two sizes, Pause, screenshots, recordings, fullscreen and help checked');
}

// The picture scaled by WebGL2's shader, as a browser with a graphics
// processor shows it: the same pixels as the window's sharp scaling. Here
// the shader runs in Chromium's software renderer, where the page would
// rather scale in WebAssembly unless told otherwise.
async function webglPicture(browser, base) {
  stage('WebGL');
  const context = await browser.newContext(Desktop);
  const automatic = await openProgram(context, base, 'juliascape');
  check((await automatic.page.evaluate(() => Module.scapePresenter)) === '2d',
    'WebGL: a software renderer is chosen over scaling in WebAssembly');
  await automatic.page.close();
  const { page, log } = await openProgram(context, base, 'juliascape', '?present=webgl');
  const presenter = await page.evaluate(() => Module.scapePresenter);
  if (check(presenter.startsWith('webgl'), `WebGL: the page presents with ${presenter}`)) {
    await waitForFlight(page);
    // Timing colours, so that the border has bands of several colours.
    await page.keyboard.press('i');
    await waitFrames(page, 20);
    await pause(page);
    await checkSharp('WebGL 1280x800', page);
    await page.setViewportSize({ width: 900, height: 700 });
    await page.waitForFunction(() => document.getElementById('screen').width === 900, null, Patience);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await checkSharp('WebGL 900x700', page);
    await page.keyboard.press('Pause');
    await checkRecording(page, 'WebGL recording', H264);
  }
  checkQuiet('WebGL', log);
  await context.close();
  console.log(`WebGL: the shader's picture checked (${presenter})`);
}

// ---- The monitor's look ------------------------------------------------

// The reference's pictures of a refresh (the native tree's, scape_reference
// monitor and scale): R, G, B, A bytes of width x height.
function nativeMonitor(refresh, width, height, border) {
  const input = scratchFile(Buffer.from(refresh.buffer, refresh.byteOffset, refresh.byteLength));
  const output = scratchFile();
  execFileSync(reference, ['monitor', String(width), String(height), border ? 'yes' : 'no', input, output]);
  return fs.readFileSync(output);
}

function nativeSharpInRaster(refresh, width, height) {
  const input = scratchFile(Buffer.from(refresh.buffer, refresh.byteOffset, refresh.byteLength));
  const output = scratchFile();
  execFileSync(reference, ['scale', String(width), String(height), input, output, 'yes']);
  return fs.readFileSync(output);
}

// How what the screen shows of the canvas departs from the expected
// pixels: how many channels differ, by how much at most, and where first.
function departure(screen, expected, width) {
  let wrong = 0, worst = 0, first = -1;
  for (let i = 0; i < screen.length; i += 4)
    for (let k = 0; k < 3; ++k) {
      const d = Math.abs(screen[i + k] - expected[i + k]);
      if (d === 0) continue;
      if (first < 0) first = i / 4;
      ++wrong;
      worst = Math.max(worst, d);
    }
  return { wrong, worst, at: first < 0 ? '' : ` (the first at ${first % width}, ${Math.floor(first / width)})` };
}

// The page, held, shows the look it is told of: crt as the monitor's
// reference draws it, sharp with the border as the sharp scaling in the
// monitor's raster. Both ways of painting are exact: the host draws with
// the reference's arithmetic, and the shader's is in exact unsigned
// integers, each level written as level / 255 to an 8-bit canvas, which
// gives the level back. Answers the picture the screen showed.
async function checkLook(what, page) {
  const place = await canvasPlace(page);
  const { width, height } = place.device;
  const look = await page.evaluate(() => Module.scapeLook);
  const shot = await grab(page);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const refresh = refreshWords(shot);
  const expected = look.monitor === 'crt' ? nativeMonitor(refresh, width, height, look.border === 'on')
    : nativeSharpInRaster(refresh, width, height);
  const screen = await screenOfCanvas(page, place);
  const d = departure(screen, expected, width);
  if (process.env.SCAPE_WEB_PICTURES && d.wrong) {
    fs.writeFileSync(path.join(process.env.SCAPE_WEB_PICTURES, `${what}.screen.rgba`), screen);
    fs.writeFileSync(path.join(process.env.SCAPE_WEB_PICTURES, `${what}.expected.rgba`), expected);
  }
  console.log(`${what}: ${d.wrong} channels differ from the reference's, by up to ${d.worst}`);
  check(d.wrong === 0, `${what}: ${d.wrong} channels of ${width}x${height} device pixels ` +
    `depart from the reference's by up to ${d.worst}${d.at}`);
  return { screen, width, height, shot };
}

// Rows of the picture's middle column band, each row's mean level: the
// scanned lines show as rows darker than those around them.
function rowLevels(screen, width, from, to) {
  const levels = [];
  for (let y = from; y < to; ++y) {
    let sum = 0;
    for (let x = width / 4; x < (3 * width) / 4; ++x) sum += screen[4 * (y * width + x)] + screen[4 * (y * width + x) + 1];
    levels.push(sum);
  }
  return levels;
}

// How strongly levels repeat with the given period (in rows): the size of
// that frequency's component against the mean.
function periodStrength(levels, period) {
  let re = 0, im = 0, sum = 0;
  levels.forEach((v, y) => {
    re += v * Math.cos((2 * Math.PI * y) / period);
    im += v * Math.sin((2 * Math.PI * y) / period);
    sum += v;
  });
  return Math.hypot(re, im) / sum;
}

async function savePicture(page, name) {
  if (process.env.SCAPE_WEB_PICTURES) await page.screenshot({ path: path.join(process.env.SCAPE_WEB_PICTURES, name) });
}

async function held(page) {
  await waitForFlight(page);
  // Timing colours: bands of several colours in the border.
  await page.keyboard.press('i');
  await waitFrames(page, 20);
  await pause(page);
}

// A recording with crt chosen has the monitor's look (with the border) at
// its own size: its last frame is near the reference's crt picture of the
// refresh the run was held on, far nearer than the sharp one (the
// grille's stripes, a pixel each, cost H.264 more than a sharp picture:
// some 24 dB where the sharp look reaches 30 at the page's rate).
async function crtRecording(page) {
  stage('monitor: a recording');
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => Module.scapePaused === false, null, Patience);
  const r = await recordFlight(page, 40);
  const { video } = await savedRecording('a crt recording', r.download, /^juliascape-\d{4}\.mp4$/);
  const whole = { x: 0, y: 0, width: video.width, height: video.height };
  const refresh = refreshWords(r.shot);
  const crt = psnr(video.last, nativeMonitor(refresh, video.width, video.height, true), video.width, whole);
  const sharp = psnr(video.last, nativeScaling(refresh, video.width, video.height), video.width, whole);
  check(crt >= 20 && crt >= sharp + 6, `a crt recording: its last frame is ${crt.toFixed(1)} dB from the crt ` +
    `picture, ${sharp.toFixed(1)} dB from the sharp one`);
  console.log(`a crt recording: ${video.width}x${video.height}, the last frame ${crt.toFixed(1)} dB from the crt ` +
    `picture, ${sharp.toFixed(1)} dB from the sharp one`);
  await pause(page);
}

// The monitor's look painted both ways at sizes of each preset, the
// border chosen and not, and sharp again after it.
async function monitorPictures(browser, base) {
  for (const present of ['2d', 'webgl']) {
    stage(`monitor: crt, ${present}`);
    // 1280x800 at a ratio of 2: some 1500 rows, each scanned line drawn
    // with its gap.
    const context = await browser.newContext({ ...Desktop, deviceScaleFactor: 2 });
    const { page, log } = await openProgram(context, base, 'juliascape', `?present=${present}&monitor=crt`);
    const presenter = await page.evaluate(() => Module.scapePresenter);
    check(presenter.startsWith(present), `monitor: the page presents with ${presenter}, not ${present}`);
    // The host draws with the SSE4.1 path, which WebAssembly SIMD runs.
    const drawing = await page.evaluate(() => Module.scapeMonitorPath);
    check(drawing === 'sse4.1', `monitor: the host draws the monitor's look with ${drawing}`);
    await held(page);
    check(same(await page.evaluate(() => Module.scapeLook), { monitor: 'crt', border: 'on' }),
      `monitor ${present}: ?monitor=crt does not show crt with the border`);
    const lines = await checkLook(`crt ${present} 2560 wide`, page);
    await savePicture(page, `crt-${present}-2560.png`);
    // The scanned lines: down the picture, the rows' brightness repeats
    // with the period of the lines (some 1500 / 414 rows), far more than with
    // periods near it.
    const plan = await page.evaluate(([w, h]) => {
      const at = Module._scape_monitor_plan(w, h) >> 2;
      return [...Module.HEAP32.subarray(at, at + 4)];
    }, [lines.width, lines.height]);
    const period = plan[3] / 414;
    const levels = rowLevels(lines.screen, lines.width, plan[1] + 20, plan[1] + plan[3] - 20);
    const strength = periodStrength(levels, period);
    const others = [0.6, 0.8, 1.25, 1.6].map((f) => periodStrength(levels, period * f));
    check(others.every((o) => strength > 4 * o), `crt ${present}: the rows repeat with the lines' period ` +
      `${period.toFixed(3)} by ${strength.toFixed(4)}, with others by ${others.map((o) => o.toFixed(4))}`);
    // The border: the raster is inside the canvas, the overscan in entry 0's colours.
    check(plan[2] < lines.width || plan[3] < lines.height, `crt ${present}: the raster fills the canvas`);

    if (present === '2d') await crtRecording(page);

    await page.click('#border');
    check(same(await page.evaluate(() => Module.scapeLook), { monitor: 'crt', border: 'off' }),
      `monitor ${present}: the Border control leaves ${JSON.stringify(await page.evaluate(() => Module.scapeLook))}`);
    await checkLook(`crt ${present} 2560 wide without the border`, page);
    // Smaller, at a ratio of 1: a row's two lines as one beam, then soft.
    const small = await browser.newContext(Desktop);
    const other = await openProgram(small, base, 'mandelscape', `?present=${present}&monitor=crt&border=off`);
    await held(other.page);
    for (const [w, h] of [[1000, 760], [700, 460]]) {
      await other.page.setViewportSize({ width: w, height: h });
      await other.page.waitForFunction((w) => document.getElementById('screen').width === w, w, Patience);
      await other.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const place = await canvasPlace(other.page);
      await checkLook(`crt ${present} ${place.device.width}x${place.device.height} without the border`, other.page);
      await savePicture(other.page, `crt-${present}-${w}.png`);
    }
    checkQuiet(`monitor ${present}, smaller`, other.log);
    await small.close();
    await page.click('#border');
    await checkLook(`crt ${present} with the border again`, page);
    // Sharp again: the picture of today, and with the border, the sharp
    // picture in the monitor's raster.
    await page.click('#monitor');
    await page.setViewportSize(Desktop.viewport);
    await page.waitForFunction(() => document.getElementById('screen').width === 2560, null, Patience);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    check(same(await page.evaluate(() => Module.scapeLook), { monitor: 'sharp', border: 'on' }),
      `monitor ${present}: the CRT control leaves ${JSON.stringify(await page.evaluate(() => Module.scapeLook))}`);
    await checkLook(`sharp ${present} with the border`, page);
    await savePicture(page, `sharp-border-${present}.png`);
    await page.click('#border');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await checkSharp(`sharp ${present} after crt`, page);
    checkQuiet(`monitor ${present}`, log);
    await context.close();
  }
}

// The choice is the page's setting: kept across visits and both
// programs, the border going with the look until it is chosen; a query
// chooses for one visit only.
async function monitorSetting(browser, base) {
  stage('monitor: the setting');
  const context = await browser.newContext(Desktop);
  const lookOf = async (program, query = '') => {
    const { page } = await openProgram(context, base, program, query);
    const look = await page.evaluate(() => ({
      ...Module.scapeLook,
      pressed: ['monitor', 'border'].map((id) => document.getElementById(id).getAttribute('aria-pressed')),
      help: document.getElementById('help').textContent.includes('?monitor=crt'),
    }));
    return { page, look };
  };
  const expect = (what, look, monitor, border) =>
    check(look.monitor === monitor && look.border === border &&
      same(look.pressed, [String(monitor === 'crt'), String(border === 'on')]),
    `the setting: ${what} shows ${JSON.stringify(look)}, not ${monitor} with the border ${border}`);
  let { page, look } = await lookOf('juliascape');
  expect('the first visit', look, 'sharp', 'off');
  check(look.help, 'the setting: the help does not tell of ?monitor=crt');
  await page.click('#monitor');
  expect('CRT chosen', (await lookOf('juliascape')).look, 'crt', 'on');
  await page.close();
  ({ page, look } = await lookOf('mandelscape'));
  expect('the other program', look, 'crt', 'on');
  await page.click('#border');
  await page.close();
  expect('the border chosen off', (await lookOf('juliascape')).look, 'crt', 'off');
  expect('a visit with ?monitor=sharp&border=on', (await lookOf('juliascape', '?monitor=sharp&border=on')).look, 'sharp', 'on');
  ({ page, look } = await lookOf('juliascape'));
  expect('the visit after it', look, 'crt', 'off');
  await page.click('#monitor');
  expect('sharp chosen, the border kept', (await lookOf('juliascape')).look, 'sharp', 'off');
  await context.close();
  console.log('monitor: the setting kept and shown');
}

// Ctrl-Break as soon as the program runs.
async function broken(browser, base, program, ref) {
  stage(`${program}: Ctrl-Break`);
  const context = await browser.newContext(Desktop);
  const { page, log } = await openProgram(context, base, program);
  await page.keyboard.press('Control+Pause');
  const end = await ending(page);
  check(end.exit === ref.broken.exit, `${program}, Ctrl-Break: exit code ${end.exit}, native ${ref.broken.exit}`);
  check(same(end.errors, ref.broken.errors),
    `${program}, Ctrl-Break: error lines ${JSON.stringify(end.errors)}, native ${JSON.stringify(ref.broken.errors)}`);
  check(same(end.console, ref.broken.console), `${program}, Ctrl-Break: console lines ${JSON.stringify(end.console)}`);
  checkQuiet(`${program}, Ctrl-Break`, log, ref.broken.errors);
  await context.close();
  console.log(`${program}: Ctrl-Break checked`);
}

// ---- The PC keyboard's modifiers ------------------------------------------

// Each key with Shift, Ctrl or Alt and the bytes a PC's BIOS gives for it
// (INT 16h; host/pc/pc_keyboard.h has the table), pressed under the
// autopilot, none of which acts there.
const ModifiedKeys = [
  { key: 'Alt+a', bytes: [0, 30] },
  { key: 'Alt+Shift+A', bytes: [0, 30] },
  { key: 'Control+Alt+a', bytes: [0, 30] },
  { key: 'Alt+z', bytes: [0, 44] },
  { key: 'Alt+1', bytes: [0, 120] },
  { key: 'Alt+Equal', bytes: [0, 131] },
  { key: 'Alt+BracketLeft', bytes: [0, 26] },
  { key: 'Alt+Semicolon', bytes: [0, 39] },
  { key: 'Alt+Escape', bytes: [0, 1] },
  { key: 'Alt+Backspace', bytes: [0, 14] },
  { key: 'Alt+Tab', bytes: [0, 165] },
  { key: 'Alt+Space', bytes: [32] },
  { key: 'Alt+Home', bytes: [0, 151] },
  { key: 'Alt+ArrowLeft', bytes: [0, 155] },
  { key: 'Alt+Delete', bytes: [0, 163] },
  { key: 'Alt+NumpadAdd', bytes: [0, 78] },
  { key: 'Alt+F1', bytes: [0, 104] },
  { key: 'Alt+F10', bytes: [0, 113] },
  { key: 'Alt+F11', bytes: [0, 139] },
  { key: 'Alt+F12', bytes: [0, 140] },
  { key: 'Control+ArrowLeft', bytes: [0, 115] },
  { key: 'Control+ArrowRight', bytes: [0, 116] },
  { key: 'Control+ArrowUp', bytes: [0, 141] },
  { key: 'Control+ArrowDown', bytes: [0, 145] },
  { key: 'Control+Home', bytes: [0, 119] },
  { key: 'Control+End', bytes: [0, 117] },
  { key: 'Control+PageUp', bytes: [0, 132] },
  { key: 'Control+PageDown', bytes: [0, 118] },
  { key: 'Control+Insert', bytes: [0, 146] },
  { key: 'Control+Delete', bytes: [0, 147] },
  { key: 'Control+Numpad5', bytes: [0, 143] },
  { key: 'Control+NumpadMultiply', bytes: [0, 150] },
  { key: 'Control+Tab', bytes: [0, 148] },
  { key: 'Control+F1', bytes: [0, 94] },
  { key: 'Control+F11', bytes: [0, 137] },
  { key: 'Control+F12', bytes: [0, 138] },
  { key: 'Control+b', bytes: [2] },
  { key: 'Control+Shift+Z', bytes: [26] },
  { key: 'Control+1', bytes: [] },
  { key: 'Control+2', bytes: [0, 3] },
  { key: 'Control+6', bytes: [30] },
  { key: 'Control+Minus', bytes: [31] },
  { key: 'Control+Backslash', bytes: [28] },
  { key: 'Control+Enter', bytes: [10] },
  { key: 'Control+Backspace', bytes: [127] },
  { key: 'Shift+Tab', bytes: [0, 15] },
  { key: 'Shift+F1', bytes: [0, 84] },
  { key: 'Shift+F10', bytes: [0, 93] },
  { key: 'Shift+F11', bytes: [0, 135] },
  { key: 'Shift+Home', bytes: [0, 71] },
  { key: 'Shift+Enter', bytes: [13] },
];

// The bytes the program read for a key press (or a few key actions).
async function bytesOf(page, act) {
  const { count } = await keysRead(page);
  await (typeof act === 'string' ? page.keyboard.press(act) : act());
  await waitFrames(page, 5);
  // Tab moves the focus; a button that has it would take Space.
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  return (await keysRead(page, count)).bytes;
}

// Whether the border shows the timing colours (or none), within a few
// seconds.
const timingColoursShown = (page, shown) =>
  page.waitForFunction((shown) => {
    const border = new Uint32Array(Module.HEAPU8.buffer, Module._scape_border(), 202);
    return border.some((w) => w !== 0) === shown;
  }, shown, { timeout: 5000, polling: 'raf' }).then(() => true, () => false);

async function modifiedKeys(browser, base) {
  stage('the modifiers');
  const context = await browser.newContext(Desktop);
  const { page, log } = await openProgram(context, base, 'mandelscape');
  await waitForFlight(page);
  const inFullscreen = () => page.evaluate(() => document.fullscreenElement !== null);
  for (const c of ModifiedKeys) {
    stage(`the modifiers: ${c.key}`);
    const bytes = await bytesOf(page, c.key);
    check(same(bytes, c.bytes), `keys: ${c.key} gave ${JSON.stringify(bytes)}, a PC ${JSON.stringify(c.bytes)}`);
  }
  check(!(await inFullscreen()), 'keys: a modified F11 went fullscreen');
  check((await page.evaluate(() => Module.scapeExitCode)) === undefined, 'keys: a modified key ended the run');
  // The browser keeps Ctrl's shortcuts; Alt's combinations are the program's.
  const prevented = await page.evaluate(() => Object.fromEntries(scapeKeys.map((k) => [k.key, k.prevented])));
  check(prevented['a'] === true && prevented['b'] === false,
    `keys: the browser's own action prevented for Alt+A ${prevented['a']}, for Ctrl+B ${prevented['b']}`);

  // Under the autopilot an extended key's scan code is read as a key of
  // its own in the next frame: Alt+F2's 105 is 'i', the timing colours;
  // Ctrl+F4's 97 is 'a', the autopilot off.
  stage('the modifiers: Alt+F2 and Ctrl+F4');
  check(same(await bytesOf(page, 'Alt+F2'), [0, 105]), 'keys: Alt+F2 is not 0, 105');
  check(await timingColoursShown(page, true), 'keys: Alt+F2 under the autopilot does not show the timing colours');
  await bytesOf(page, 'Alt+F2');
  check(await timingColoursShown(page, false), 'keys: Alt+F2 again does not hide the timing colours');
  check(same(await bytesOf(page, 'Control+F4'), [0, 97]), 'keys: Ctrl+F4 is not 0, 97');
  await waitFrames(page, 8);
  const rest = await camera(page);
  await waitFrames(page, 5);
  check(same(await camera(page), rest), 'keys: the camera still moves after Ctrl+F4');
  // With the autopilot off the scan code is the program's, which no arrow
  // is: the camera stays.
  check(same(await bytesOf(page, 'Control+F4'), [0, 97]), 'keys: Ctrl+F4 is not 0, 97 by hand');
  check(same(await camera(page), rest), 'keys: Ctrl+F4 moved the camera by hand');

  // Alt and the keypad's digits: the character code when Alt is released.
  stage('the modifiers: Alt and the keypad');
  const altCode = (digits) => async () => {
    await page.keyboard.down('Alt');
    for (const d of digits) await page.keyboard.press(`Numpad${d}`);
    await page.keyboard.up('Alt');
  };
  check(same(await bytesOf(page, altCode('065')), [65]), 'keys: Alt and 0 6 5 on the keypad is not A');
  await waitFrames(page, 8);
  const flying = await camera(page);
  await waitFrames(page, 5);
  check(!same(await camera(page), flying), 'keys: the A typed with Alt and the keypad did not start the autopilot');
  check(same(await bytesOf(page, altCode('50')), [50]), 'keys: Alt and 5 0 on the keypad is not 2');
  check(same(await bytesOf(page, altCode('5')), [5]), 'keys: Alt and 5 on the keypad is not 5');

  // Alt+] is 0, 27: under the autopilot its 27 is Esc, which ends the run
  // as on a PC.
  stage('the modifiers: Alt+]');
  await page.keyboard.press('Alt+BracketRight');
  const end = await ending(page);
  check(end.exit === 0, `keys: Alt+] under the autopilot ended with ${end.exit}`);
  checkQuiet('keys', log);
  await context.close();
  console.log(`keys: ${ModifiedKeys.length} modified keys, Alt+F2, Ctrl+F4, Alt with the keypad and Alt+] checked`);
}

// ---- Touch ---------------------------------------------------------------

// The key bytes each control gives, as the keyboard gives them.
const Controls = [
  { label: 'automatic pilot (A)', key: 'Shift+A', bytes: [65] },
  { label: 'landscape (1)', key: '1', bytes: [49] },
  { label: 'sky (2)', key: '2', bytes: [50] },
  { label: 'title strip (3)', key: '3', bytes: [51] },
  { label: 'timing colours (I)', key: 'Shift+I', bytes: [73] },
  { label: 'up arrow', key: 'ArrowUp', bytes: [0, 72] },
  { label: 'down arrow', key: 'ArrowDown', bytes: [0, 80] },
  { label: 'left arrow', key: 'ArrowLeft', bytes: [0, 75] },
  { label: 'right arrow', key: 'ArrowRight', bytes: [0, 77] },
  { label: 'turn left (,)', key: ',', bytes: [44] },
  { label: 'turn right (.)', key: '.', bytes: [46] },
];
// The controls by the names they show a user.
const control = (label) => `button[aria-label="${label}"]`;

async function centreOf(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Taps a control and answers the key bytes the program read for it.
async function tap(page, label) {
  const { count } = await keysRead(page);
  const { x, y } = await centreOf(page, control(label));
  await page.touchscreen.tap(x, y);
  await waitFrames(page, 4);
  return (await keysRead(page, count)).bytes;
}

// Fingers held on controls for a time, through the protocol's touch events.
async function holdFingers(page, cdp, labels, ms) {
  const points = [];
  for (const [i, label] of labels.entries()) {
    const { x, y } = await centreOf(page, control(label));
    points.push({ x, y, id: i + 1 });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [...points] });
  }
  await page.waitForTimeout(ms);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await waitFrames(page, 10);
}

// Rows of the picture that changed between two grabs.
const rowsChanged = (a, b, from, to) =>
  !a.screen.subarray(from * ScreenWidth, (to + 1) * ScreenWidth).equals(b.screen.subarray(from * ScreenWidth, (to + 1) * ScreenWidth));

// A layer control stops its rows (the autopilot keeps the camera moving),
// and a second tap starts them again.
async function checkLayer(page, what, label, from, to) {
  check(same(await tap(page, label), Controls.find((c) => c.label === label).bytes), `${what}: ${label} read wrong bytes`);
  const a = await grab(page);
  await waitFrames(page, 5);
  check(!rowsChanged(a, await grab(page), from, to), `${what}: rows ${from}..${to} still change after ${label}`);
  await tap(page, label);
  const b = await grab(page);
  await waitFrames(page, 5);
  check(rowsChanged(b, await grab(page), from, to), `${what}: rows ${from}..${to} do not change after ${label} again`);
}

async function touchProfile(browser, base, profile, what, ref) {
  stage(what);
  const context = await browser.newContext(profile);
  const { page, log } = await openProgram(context, base, 'mandelscape');
  const cdp = await context.newCDPSession(page);
  await waitForFlight(page);
  await waitFrames(page, 10);

  // The controls stand clear of the picture: below it in portrait, beside
  // it in landscape.
  const place = await canvasPlace(page);
  const portrait = profile.viewport.height > profile.viewport.width;
  const pic = place.picture;
  for (const selector of ['#pad', '#keys', '#tools']) {
    const box = await page.locator(selector).boundingBox();
    const clear = portrait ? box.y >= pic.y + pic.height - 0.5
      : box.x + box.width <= pic.x + 0.5 || box.x >= pic.x + pic.width - 0.5;
    check(box.width > 0 && clear, `${what}: ${selector} at ${JSON.stringify(box)} is not clear of the picture at ${JSON.stringify(pic)}`);
  }
  const styles = await page.evaluate(() => {
    const s = getComputedStyle(document.getElementById('app'));
    return { touchAction: s.touchAction, userSelect: s.userSelect || s.webkitUserSelect };
  });
  check(styles.touchAction === 'none' && styles.userSelect === 'none', `${what}: the page may scroll, zoom or select: ${JSON.stringify(styles)}`);

  // The layers under the autopilot.
  await checkLayer(page, what, 'sky (2)', 0, 83);
  await checkLayer(page, what, 'landscape (1)', 100, 198);
  await checkLayer(page, what, 'title strip (3)', 84, 99);
  check(same(await tap(page, 'timing colours (I)'), [73]), `${what}: I read wrong bytes`);
  const coloured = await page.waitForFunction(() => {
    const border = new Uint32Array(Module.HEAPU8.buffer, Module._scape_border(), 202);
    return border.some((w) => w !== 0);
  }, null, { timeout: 5000, polling: 'raf' }).then(() => true, () => false);
  check(coloured, `${what}: no timing colour shows after I`);
  await tap(page, 'timing colours (I)');

  // A: the autopilot off, the camera comes to rest.
  check(same(await tap(page, 'automatic pilot (A)'), [65]), `${what}: A read wrong bytes`);
  await waitFrames(page, 8);
  const rest = await camera(page);
  await waitFrames(page, 5);
  check(same(await camera(page), rest), `${what}: the camera still moves after A`);

  // Each steering control: its bytes, and the step a key press makes.
  const steps = {
    'up arrow': { y: -1 }, 'down arrow': { y: 1 }, 'left arrow': { x: -1 }, 'right arrow': { x: 1 },
    'turn left (,)': { heading: -28 }, 'turn right (.)': { heading: 28 },
  };
  for (const [label, step] of Object.entries(steps)) {
    const before = await camera(page);
    const bytes = await tap(page, label);
    check(same(bytes, Controls.find((c) => c.label === label).bytes), `${what}: ${label} read ${bytes}`);
    await waitFrames(page, 8);
    const after = await camera(page);
    const moved = { x: (after.x - before.x) << 16 >> 16, y: (after.y - before.y) << 16 >> 16, heading: (after.heading - before.heading) << 16 >> 16 };
    check(same(moved, { x: 0, y: 0, heading: 0, ...step }), `${what}: ${label} moved the camera by ${JSON.stringify(moved)}`);
  }

  // A held control repeats as a held key: each repeat is a press, and
  // each press moves the camera one cell; two fingers hold two controls.
  for (const labels of [['right arrow'], ['down arrow', 'turn right (.)']]) {
    const { count } = await keysRead(page);
    const before = await camera(page);
    await holdFingers(page, cdp, labels, 1500);
    const bytes = (await keysRead(page, count)).bytes;
    const after = await camera(page);
    const presses = (scan) => bytes.filter((b, i) => b === scan && bytes[i - 1] === 0).length;
    const right = presses(77), down = presses(80), turns = bytes.filter((b) => b === 46).length;
    // 1.5 s held: the press, and a repeat each 33 ms after the first 500;
    // a busy browser's timers come late, so fewer, never more.
    const first = labels[0] === 'right arrow' ? right : down;
    check(first >= 2 && first <= 35, `${what}: ${labels[0]} held 1.5 s gave ${first} presses`);
    check(((after.x - before.x) & 0xffff) === right && ((after.y - before.y) & 0xffff) === down,
      `${what}: holding ${labels} moved the camera by ${after.x - before.x}, ${after.y - before.y} for ${right} and ${down} presses`);
    if (labels.length > 1) check(turns >= 2 && after.heading !== before.heading, `${what}: the second finger gave ${turns} turns`);
  }

  // The keyboard gives the same bytes.
  for (const c of Controls) {
    const { count } = await keysRead(page);
    await page.keyboard.press(c.key);
    await waitFrames(page, 4);
    check(same((await keysRead(page, count)).bytes, c.bytes), `${what}: the key ${c.key} is not the control ${c.label}`);
  }

  // Swipes and pinches on the page neither scroll nor zoom it.
  const centre = await centreOf(page, '#stage');
  await cdp.send('Input.synthesizeScrollGesture', { x: centre.x, y: centre.y, yDistance: -300, gestureSourceType: 'touch' });
  await cdp.send('Input.synthesizePinchGesture', { x: centre.x, y: centre.y, scaleFactor: 2, gestureSourceType: 'touch' });
  const view = await page.evaluate(() => ({ scroll: scrollY, scale: visualViewport.scale, selected: String(getSelection()) }));
  check(same(view, { scroll: 0, scale: 1, selected: '' }), `${what}: a swipe and a pinch gave ${JSON.stringify(view)}`);

  await pause(page);
  await checkSharp(what, page);
  if (portrait) {
    // Turned: the picture between side columns that begin between device
    // pixels.
    await page.setViewportSize({ width: 915, height: 412 });
    await page.waitForFunction(() => document.getElementById('screen').width > 1170, null, Patience);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await checkSharp(`${what} turned`, page);
    await page.setViewportSize(profile.viewport);
  }
  await page.keyboard.press('Pause');

  // Esc ends the flight.
  const { x, y } = await centreOf(page, control('end the flight (Esc)'));
  await page.touchscreen.tap(x, y);
  await checkEnd(`${what}, Esc`, page, ref);
  await checkCreditsFit(page, what, profile.viewport.width);
  await checkFlyAgain(page, what);
  checkQuiet(what, log);
  await context.close();
  console.log(`${what}: every control, held and with two fingers, the layout and the picture checked`);
}

// The credits fit the width of the screen: every line whole, nothing to
// scroll across.
async function checkCreditsFit(page, what, width) {
  stage(`${what}: the credits`);
  const fit = await page.evaluate(() => {
    const block = document.getElementById('console');
    const range = document.createRange();
    const rights = [...block.children].map((line) => {
      range.selectNodeContents(line);
      return range.getBoundingClientRect().right;
    });
    return { scroll: block.scrollWidth, client: block.clientWidth, right: Math.max(...rights),
      size: parseFloat(getComputedStyle(block).fontSize) };
  });
  check(fit.scroll <= fit.client && fit.right <= width,
    `${what}: the credits are ${fit.scroll} pixels wide in ${fit.client}, their longest line ends at ${fit.right} of ${width}`);
  check(fit.size >= 8, `${what}: the credits are set at ${fit.size} pixels`);
}

// After the end, Fly again starts the program anew: a new flight.
async function checkFlyAgain(page, what) {
  stage(`${what}: fly again`);
  const again = page.locator('#again');
  check(await again.isVisible(), `${what}: no Fly again after the end`);
  const { x, y } = await centreOf(page, '#again');
  await Promise.all([page.waitForEvent('load'), page.touchscreen.tap(x, y)]);
  await page.waitForFunction(() => window.Module && Module.scapeStarted === true, null, Patience);
  await waitForFlight(page);
  const r = await retraces(page);
  check(await goesOn(page, r + 5), `${what}: the new flight does not go on`);
  check((await page.evaluate(() => Module.scapeExitCode)) === undefined && !(await again.isVisible()),
    `${what}: the new flight has ended or still offers Fly again`);
}

// ---- Loading and failing -------------------------------------------------

async function checkLoading(browser, base) {
  stage('loading');
  const context = await browser.newContext(Desktop);
  // The WebAssembly comes slowly, so that the bar can be seen moving.
  // A page closed meanwhile takes its response with it: nothing to answer.
  await context.route('**/*.wasm', async (route) => {
    try {
      const response = await route.fetch();
      await new Promise((r) => setTimeout(r, 1500));
      await route.fulfill({ response });
    } catch (e) {
      if (!/disposed|closed/.test(String(e))) throw e;
    }
  });
  const { page, log } = await openPage(context, `${base}/juliascape.html`);
  const loading = await page.evaluate(() => ({
    shown: !document.getElementById('loading').hidden,
    bar: document.querySelector('#loading progress') !== null,
    started: !!(window.Module && Module.scapeStarted),
  }));
  check(same(loading, { shown: true, bar: true, started: false }), `loading: ${JSON.stringify(loading)}`);
  await page.waitForFunction(() => window.Module && Module.scapeStarted === true, null, Patience);
  const after = await page.evaluate(() => ({
    shown: !document.getElementById('loading').hidden,
    value: document.getElementById('progress').value,
    max: document.getElementById('progress').max,
  }));
  check(!after.shown && after.max > 1000 && after.value === after.max, `loading: at the start ${JSON.stringify(after)}`);
  checkQuiet('loading', log);
  await context.close();

  // A browser without WebAssembly SIMD: the probe finds no SIMD.
  const bare = await browser.newContext(Desktop);
  await bare.addInitScript(() => {
    const validate = WebAssembly.validate;
    WebAssembly.validate = (bytes) => !new Uint8Array(bytes).includes(253) && validate(bytes);
  });
  const noSimd = await openPage(bare, `${base}/mandelscape.html`);
  await noSimd.page.waitForFunction(() => !document.getElementById('message').hidden, null, Patience);
  const sentence = await noSimd.page.textContent('#message');
  check(/needs a browser that runs WebAssembly with its SIMD/.test(sentence), `no SIMD: the page says "${sentence}"`);
  check(await noSimd.page.evaluate(() => document.getElementById('loading').hidden && !window.Module),
    'no SIMD: the page still loads the program');
  checkQuiet('no SIMD', noSimd.log);
  await bare.close();

  // A page opened from a file.
  const files = await browser.newContext(Desktop);
  const fromFile = await openPage(files, pathToFileURL(path.resolve(site, 'juliascape.html')).href);
  await fromFile.page.waitForFunction(() => !document.getElementById('message').hidden, null, Patience);
  const said = await fromFile.page.textContent('#message');
  check(/has to be opened from a web server/.test(said), `file://: the page says "${said}"`);
  await files.close();
  console.log('loading bar, no SIMD and file:// checked');
}

// ---- The published site --------------------------------------------------

const DistFiles = [
  'index.html', 'scape.css', 'scape_page.js', 'indexed_png.js', 'picture_gl.js', 'canvas_recording.js',
  'picture_recording.js', 'mediabunny.js', 'service-worker.js',
  ...programs.flatMap((p) => [`${p}.html`, `${p}.js`, `${p}.wasm`, `${p}.webmanifest`, `${p}-192.png`, `${p}-512.png`]),
].sort();

// web-dist's folder from a sub-path: everything it asks for is under it;
// the manifest and icons are there; once visited, it starts offline.
async function checkDist(browser) {
  stage('web-dist');
  const dist = path.join(site, 'dist', 'scape-web');
  if (!check(fs.existsSync(dist), `no web-dist folder in ${dist} (make web-dist makes it)`)) return;
  check(same(fs.readdirSync(dist).sort(), DistFiles), `web-dist holds ${fs.readdirSync(dist).sort()}`);
  const zipped = execFileSync('cmake', ['-E', 'tar', 'tf', path.join(site, 'dist', 'scape-web.zip')])
    .toString().trim().split('\n').sort();
  check(same(zipped.filter((n) => !n.endsWith('/')), DistFiles.map((f) => `scape-web/${f}`)), `the .zip holds ${zipped}`);

  const prefix = '/some/sub/path/';
  const served = await serve(dist, prefix);
  const context = await browser.newContext(Phone);
  try {
    const { page, log } = await openProgram(context, served.base, 'juliascape');
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel=manifest]');
      const m = await (await fetch(link.href)).json();
      const icons = await Promise.all(m.icons.map(async (i) => {
        const image = new Image();
        image.src = new URL(i.src, link.href);
        await image.decode();
        return `${image.naturalWidth}x${image.naturalHeight}`;
      }));
      return { start: new URL(m.start_url, link.href).pathname, display: m.display, icons, sizes: m.icons.map((i) => i.sizes) };
    });
    check(manifest.start === `${prefix}juliascape.html` && same(manifest.icons, manifest.sizes) && manifest.icons.includes('512x512'),
      `web-dist: the manifest gives ${JSON.stringify(manifest)}`);
    const scope = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller)
        await new Promise((r) => navigator.serviceWorker.addEventListener('controllerchange', r, { once: true }));
      return registration.scope;
    });
    check(scope === `${served.base}/`, `web-dist: the service worker's scope is ${scope}`);
    const outside = served.asked.filter((p) => !p.startsWith(prefix));
    check(outside.length === 0, `web-dist: the pages asked for ${outside} outside ${prefix}`);
    checkQuiet('web-dist', log);

    // Offline: the server is gone; both pages and the index still start.
    served.close();
    for (const name of ['juliascape', 'mandelscape']) {
      await page.goto(`${served.base}/${name}.html`);
      const ran = await page.waitForFunction(() => window.Module && Module.scapeStarted === true, null, Patience)
        .then(() => true, () => false);
      check(ran, `web-dist: ${name} does not start offline`);
    }
    await page.goto(`${served.base}/`);
    check((await page.title()) === 'juliascape and mandelscape', 'web-dist: the index does not open offline');
  } finally {
    served.close();
    await context.close();
  }
  console.log('web-dist: its files, the .zip, a sub-path, the manifest and icons, and the offline start checked');
}

// ---- The run -------------------------------------------------------------

// The groups, each in a browser of its own, so that one that dies or
// throws ends that group alone and says what it was doing.
const Groups = {
  juliascape: (browser, base) => flight(browser, base, 'juliascape', refs('juliascape'), desktopMachine),
  mandelscape: (browser, base) => flight(browser, base, 'mandelscape', refs('mandelscape'), async (page) => {
    await checkHidden(page);
    // Esc ends the run and the recording with it, which is offered, every
    // frame given in it.
    await page.click('#record');
    await waitForRecorded(page, 35);
    const saved = page.waitForEvent('download');
    return async () => {
      const { video } = await savedRecording('the end of the run', await saved, /^mandelscape-\d{4}\.mp4$/);
      const given = await page.evaluate(() => Module.scapeRecording.frames);
      check(video.frames >= 35 && video.frames === given,
        `the end of the run: the recording it ended holds ${video.frames} frames of ${given} given`);
      const state = await recordState(page);
      check(state.pressed === 'false' && state.disabled, `the end of the run: the Record control is ${JSON.stringify(state)}`);
      console.log('mandelscape: a hidden page and the end of the run while recording checked');
    };
  }),
  break: (browser, base) => broken(browser, base, 'mandelscape', refs('mandelscape')),
  keys: modifiedKeys,
  webgl: webglPicture,
  monitor: async (browser, base) => {
    await monitorSetting(browser, base);
    await monitorPictures(browser, base);
  },
  recording: async (browser, base) => {
    await slowRecording(browser, base);
    await otherForms(browser, base);
    await recordingElsewhere(browser, base);
  },
  touch: async (browser, base) => {
    await touchProfile(browser, base, Phone, 'phone', refs('mandelscape'));
    await touchProfile(browser, base, Tablet, 'tablet', refs('mandelscape'));
  },
  loading: checkLoading,
  dist: checkDist,
};
const asked = process.argv.slice(4);
const unknown = asked.filter((g) => !(g in Groups));
if (unknown.length) {
  console.error(`no group ${unknown.join(', ')}; the groups are ${Object.keys(Groups).join(', ')}`);
  process.exit(2);
}

const executablePath = findChromium();
if (!executablePath) {
  console.error('no chromium on PATH (scripts/setup.sh installs it); SCAPE_CHROMIUM may name one');
  process.exit(1);
}
const referenceCache = {};
const refs = (program) => (referenceCache[program] ??= referenceFor(program));

// What the test is doing, for a failure that ends it: the group, and the
// last page action playwright was asked for.
process.on('unhandledRejection', (e) => failures.push(`${doing}: an unhandled rejection: ${e && e.stack || e}`));

const served = await serve(path.resolve(site));
try {
  for (group of asked.length ? asked : Object.keys(Groups)) {
    doing = group;
    const started = Date.now();
    let browser;
    try {
      browser = await chromium.launch({
        executablePath,
        headless: true,
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
          '--disable-component-update', '--disable-sync'],
      });
      browser.on('disconnected', () => (doing += ' (the browser went away)'));
      await Groups[group](browser, served.base);
    } catch (e) {
      failures.push(`${doing}: the group could not go on: ${e.stack || e}`);
    } finally {
      if (browser) await browser.close().catch(() => {});
    }
    console.log(`group ${group}: ${((Date.now() - started) / 1000).toFixed(1)} s`);
  }
} finally {
  served.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}

for (const f of failures) console.error(`FAILED: ${f}`);
process.exit(failures.length ? 1 : 0);
