// The web build in headless Chromium: each program's page runs its whole
// show, and what it shows is held against the native engine.
//
//   node browser_test.mjs WEB_BUILD_DIRECTORY SCAPE_REFERENCE
//
// The pages are served from 127.0.0.1 and driven through playwright-core
// with the Chromium on PATH (or $SCAPE_CHROMIUM); no browser is ever
// downloaded. Exit status 0 when every check holds, 1 when one fails, 77
// (skipped) when there is no web build to test.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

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

// ---- What the native engine computes -------------------------------------

const ScreenWidth = 320;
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

// ---- The site ------------------------------------------------------------

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
};

// The build's top directory only: every page and its files are there.
function serve(root) {
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, 'http://localhost').pathname) || 'index.html';
    const file = path.join(root, name);
    const type = contentTypes[path.extname(name)];
    if (!type || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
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

async function openProgram(context, base, program) {
  const page = await context.newPage();
  const log = { errors: [], pageErrors: [] };
  page.on('console', (m) => m.type() === 'error' && log.errors.push(m.text()));
  page.on('pageerror', (e) => log.pageErrors.push(String(e)));
  await page.goto(`${base}/${program}.html`);
  await page.waitForFunction(() => window.Module && Module.scapeStarted === true, null, Patience);
  // Whether the page's key handling prevented the browser's own action.
  await page.evaluate(() => {
    window.scapeKeys = [];
    window.addEventListener('keydown', (e) => scapeKeys.push({ key: e.key, prevented: e.defaultPrevented }));
  });
  return { page, log };
}

const retraces = (page) => page.evaluate(() => Module.scapeRetraces());
const waitForRetrace = (page, n) =>
  page.waitForFunction((n) => Module.scapeRetraces() >= n, n, Patience);

// The display memory, the palette and the canvas, at one moment: the page
// runs only while the program sleeps, between frames.
// The bytes come back in base64, which the protocol carries far faster
// than arrays of numbers.
async function grab(page) {
  const shot = await page.evaluate(() => {
    const base64 = (bytes) => {
      let text = '';
      for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
      return btoa(text);
    };
    const { screen, palette } = Module.scapeScreen();
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return { screen: base64(screen), palette: base64(palette), canvas: base64(pixels) };
  });
  const bytes = (text) => Buffer.from(text, 'base64');
  return { screen: bytes(shot.screen), palette: bytes(shot.palette), canvas: bytes(shot.canvas) };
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

// The canvas is the display memory through the palette, 6-bit levels made
// 8-bit as the window does: the frame shown was presented just before the
// program slept, and nothing has been drawn since.
function compareCanvas(what, shot) {
  const level = (v) => Math.floor((v * 255 + 31) / 63);
  if (!check(shot.canvas.length === 4 * shot.screen.length, `${what}: the canvas is not 320x200`)) return;
  for (let i = 0; i < shot.screen.length; ++i) {
    const c = shot.screen[i];
    const want = [level(shot.palette[3 * c]), level(shot.palette[3 * c + 1]), level(shot.palette[3 * c + 2]), 255];
    const got = [...shot.canvas.subarray(4 * i, 4 * i + 4)];
    if (want.some((v, k) => v !== got[k])) {
      check(false, `${what}: canvas pixel x ${i % ScreenWidth}, y ${Math.floor(i / ScreenWidth)} is ` +
        `${got} where colour ${c} is ${want}`);
      return;
    }
  }
}

async function ending(page) {
  await page.waitForFunction(() => Module.scapeExitCode !== undefined, null, Patience);
  return page.evaluate(() => ({
    exit: Module.scapeExitCode,
    canvasShown: !document.getElementById('frame').hidden,
    console: [...document.querySelectorAll('#console > div:not(.error)')].map((d) => d.textContent),
    errors: [...document.querySelectorAll('#console > div.error')].map((d) => d.textContent),
    download: document.getElementById('download').hidden ? null : document.getElementById('download').download,
    keys: window.scapeKeys,
  }));
}

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

function checkQuiet(what, log, expectedErrors = []) {
  check(log.pageErrors.length === 0, `${what}: the page threw: ${log.pageErrors.join('; ')}`);
  check(same(log.errors, expectedErrors),
    `${what}: console errors ${JSON.stringify(log.errors)}, expected ${JSON.stringify(expectedErrors)}`);
}

// The flight held at its start, one step by an arrow key, then Esc.
async function flight(context, base, program, ref) {
  const started = Date.now();
  const { page, log } = await openProgram(context, base, program);
  // Typed before the flight, 'a' is read at the end of its first frame, in
  // which the autopilot has not moved yet; from the second frame on the
  // autopilot is off and the camera stays where it started. Left on, the
  // autopilot would have turned it within the frames waited for here.
  await page.keyboard.press('a');
  await waitForRetrace(page, ref.run.flightRetrace + 10);
  const held = await grab(page);
  compareLandscape(`${program}, held at the start`, held, ref.rows(StartCamera));
  compareCanvas(`${program}, held at the start`, held);

  await page.keyboard.press('ArrowRight');
  await waitForRetrace(page, (await retraces(page)) + 6);
  const stepped = await grab(page);
  compareLandscape(`${program}, after an arrow key`, stepped, ref.rows(SteppedCamera));

  await page.keyboard.press('Escape');
  const end = await ending(page);
  check(end.exit === ref.run.exit, `${program}: exit code ${end.exit}, native ${ref.run.exit}`);
  check(!end.canvasShown, `${program}: the canvas is still shown after Esc`);
  check(same(end.console, ref.run.console),
    `${program}: the page shows ${JSON.stringify(end.console)}, native ${JSON.stringify(ref.run.console)}`);
  check(same(end.errors, ref.run.errors), `${program}: error lines ${JSON.stringify(end.errors)}`);
  for (const k of end.keys)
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
  await page.close();
  console.log(`${program}: flight, credits and files checked in ${((Date.now() - started) / 1000).toFixed(1)} s`);
}

// Ctrl-Break as soon as the program runs.
async function broken(context, base, program, ref) {
  const { page, log } = await openProgram(context, base, program);
  await page.keyboard.press('Control+Pause');
  const end = await ending(page);
  check(end.exit === ref.broken.exit, `${program}, Ctrl-Break: exit code ${end.exit}, native ${ref.broken.exit}`);
  check(same(end.errors, ref.broken.errors),
    `${program}, Ctrl-Break: error lines ${JSON.stringify(end.errors)}, native ${JSON.stringify(ref.broken.errors)}`);
  check(same(end.console, ref.broken.console), `${program}, Ctrl-Break: console lines ${JSON.stringify(end.console)}`);
  checkQuiet(`${program}, Ctrl-Break`, log, ref.broken.errors);
  await page.close();
  console.log(`${program}: Ctrl-Break checked`);
}

// ---- The run -------------------------------------------------------------

const executablePath = findChromium();
if (!executablePath) {
  console.error('no chromium on PATH (scripts/setup.sh installs it); SCAPE_CHROMIUM may name one');
  process.exit(1);
}
const refs = Object.fromEntries(programs.map((p) => [p, referenceFor(p)]));
const server = await serve(path.resolve(site));
const base = `http://127.0.0.1:${server.address().port}`;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'scape-chromium-'));
let context;
try {
  context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    acceptDownloads: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  for (const program of programs) await flight(context, base, program, refs[program]);
  await broken(context, base, 'mandelscape', refs.mandelscape);
} catch (e) {
  failures.push(`the test could not go on: ${e.stack || e}`);
} finally {
  if (context) await context.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
  fs.rmSync(scratch, { recursive: true, force: true });
}

for (const f of failures) console.error(`FAILED: ${f}`);
process.exit(failures.length ? 1 : 0);
