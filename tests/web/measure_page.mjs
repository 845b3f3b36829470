// What a page of the web build costs in headless Chromium: the frame timed
// in WebAssembly (bench/frame_timing.cpp as the web build compiled it, run
// in a page), and the whole browser's processor time over 10 s of a flight
// at a page size; what one paint of the whole canvas costs with each look
// (the median of PAINTS, WebGL's until its pixels are there). Run by scripts/measure_web.sh, which sets these beside
// the native figures of the same run. And what a recording of the page
// costs and how close its frames come to the picture, at the rate the page
// chooses or at given rates (Mbit/s), in the page's form or another.
//
//   node measure_page.mjs frame WEB_BUILD_DIRECTORY
//   node measure_page.mjs paint WEB_BUILD_DIRECTORY WIDTHxHEIGHT[@RATIO] [PAINTS [2d|webgl]]
//   node measure_page.mjs cpu WEB_BUILD_DIRECTORY WIDTHxHEIGHT[@RATIO][+touch] [SECONDS [2d|webgl]]
//   node measure_page.mjs record WEB_BUILD_DIRECTORY WIDTHxHEIGHT[@RATIO] [SECONDS [2d|webgl [MBITS,...
//       [vp9|vp8|mediarecorder|mediarecorder-vp8]]]]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const [what, site, size = '1280x800', seconds = '10', present = '', rates = '', codec = ''] = process.argv.slice(2);
if (!['frame', 'cpu', 'record', 'paint'].includes(what) || !site) {
  console.error('usage: node measure_page.mjs frame|cpu|record WEB_BUILD_DIRECTORY [WIDTHxHEIGHT[@RATIO] [SECONDS]]');
  process.exit(2);
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json' };
// The site, and at /timing.html a page that runs the frame timing.
const server = http.createServer((request, response) => {
  const name = new URL(request.url, 'http://localhost').pathname.slice(1) || 'index.html';
  if (name === 'timing.html') {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    return response.end(`<script>
      fetch('web/scape_frame_timing.wasm').then((r) => r.arrayBuffer()).then((wasmBinary) => {
        window.lines = [];
        window.Module = { wasmBinary, print: (line) => lines.push(line), postRun: () => (window.done = true) };
        const script = document.createElement('script');
        script.src = 'web/scape_frame_timing.js';
        document.body.appendChild(script);
      });
    </script>`);
  }
  const file = path.join(site, name);
  if (name.includes('..') || !fs.existsSync(file) || !fs.statSync(file).isFile()) return response.writeHead(404).end();
  response.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream' });
  response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({
  executablePath: process.env.SCAPE_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
});

// Processor time (user and system, in seconds) of the descendants of a
// process (here: this one's, which are Chromium's), from /proc.
function treeTime(root) {
  const tick = 100; // USER_HZ on Linux
  const stats = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const text = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
      stats.set(Number(entry), { parent: Number(fields[1]), time: (Number(fields[11]) + Number(fields[12])) / tick });
    } catch {}
  }
  const inTree = (pid) => {
    for (let p = stats.get(pid)?.parent ?? 0; p > 1; p = stats.get(p)?.parent ?? 0) if (p === root) return true;
    return false;
  };
  let total = 0;
  for (const [pid, s] of stats) if (inTree(pid)) total += s.time;
  return total;
}

// A page of the given size in the flight, past its start.
async function flightPage(setUp, query = '') {
  const [, w, h, ratio = '1', touch] = size.match(/^(\d+)x(\d+)(?:@([\d.]+))?(\+touch)?$/) || [];
  if (!w) throw new Error(`not a page size: ${size}`);
  const context = await browser.newContext({ viewport: { width: +w, height: +h }, deviceScaleFactor: +ratio,
    hasTouch: !!touch, isMobile: !!touch, acceptDownloads: true });
  if (setUp) await setUp(context);
  const page = await context.newPage();
  await page.goto(`${base}/mandelscape.html?present=${present || 'auto'}${query}`);
  await page.waitForFunction(() => window.Module && Module.scapeStarted && Module.scapeCamera().heading !== 0,
    null, { timeout: 60000, polling: 50 });
  await page.waitForTimeout(1000);
  return page;
}

// The processor time of all of Chromium's processes while `during` runs,
// as a share of one core, and the retraces a second meanwhile.
async function cost(page, during) {
  const r0 = await page.evaluate(() => Module.scapeRetraces());
  const t0 = treeTime(process.pid), started = Date.now();
  await during();
  const t1 = treeTime(process.pid), elapsed = (Date.now() - started) / 1000;
  const r1 = await page.evaluate(() => Module.scapeRetraces());
  return { core: ((t1 - t0) / elapsed) * 100, elapsed, retraces: (r1 - r0) / elapsed };
}

const canvasSize = (page) =>
  page.evaluate(() => `${document.getElementById('screen').width}x${document.getElementById('screen').height}`);

// RGB bytes of a picture file, or of the frames of a video whose numbers
// lie in the given ranges, in order, by ffmpeg.
const rgb = (file, ranges) =>
  execFileSync('ffmpeg', ['-v', 'error', '-i', file, ...(ranges ? ['-vf',
    `select=${ranges.map(([a, b]) => `between(n\\,${a}\\,${b})`).join('+')}`, '-fps_mode', 'passthrough'] : []),
  '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'ignore'] });

const framesIn = (file) => Number(execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v:0',
  '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0', file]).toString().trim());

// PSNR of two RGB pictures of a width, over the rectangle x, y, w, h.
function psnr(a, b, width, [x, y, w, h]) {
  let sum = 0;
  for (let row = y; row < y + h; ++row)
    for (let i = (row * width + x) * 3, end = i + w * 3; i < end; ++i) sum += (a[i] - b[i]) ** 2;
  const mse = sum / (w * h * 3);
  return mse === 0 ? Infinity : 10 * Math.log10((255 * 255) / mse);
}

// A recording of `seconds` of flight, for its cost; then one held five
// times, where each held frame, the video's last before the hold, is set
// against the picture it should be. With WebCodecs (the page's choice, or
// `vp9` or `vp8` for those forms) that is the host's own picture at the
// recorded size, and the held frame is the video's frame of that number.
// With MediaRecorder (`mediarecorder`, or `mediarecorder-vp8`) it is the
// canvas as the screen shows it, and where the encoder dropped frames the
// held one is the best match among the ten before. The rate asked of
// either replaces the page's.
async function measureRecording(rate) {
  const page = await flightPage((context) => context.addInitScript(([rate, codec]) => {
    if (codec.startsWith('mediarecorder')) {
      delete window.VideoEncoder;
      const only = codec.split('-')[1] || '';
      const Recorder = MediaRecorder;
      window.MediaRecorder = class extends Recorder {
        constructor(stream, options) {
          super(stream, { ...options, ...(rate ? { videoBitsPerSecond: rate } : {}) });
        }
        static isTypeSupported(type) {
          return (!only || type.includes(only)) && Recorder.isTypeSupported(type);
        }
      };
      return;
    }
    const supported = VideoEncoder.isConfigSupported.bind(VideoEncoder);
    const wanted = { vp9: 'vp09', vp8: 'vp8' }[codec];
    VideoEncoder.isConfigSupported = (config) =>
      wanted && !config.codec.startsWith(wanted) ? Promise.resolve({ supported: false, config }) : supported(config);
    const configure = VideoEncoder.prototype.configure;
    VideoEncoder.prototype.configure = function (config) {
      return configure.call(this, { ...config, ...(rate ? { bitrate: rate } : {}) });
    };
  }, [rate, codec]));
  await page.waitForFunction(() => /: (WebCodecs|MediaRecorder), /.test(document.getElementById('record').title));
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'scape-recording-'));
  try {
    const idle = await cost(page, () => page.waitForTimeout(Number(seconds) * 1000));
    let download;
    const recording = await cost(page, async () => {
      await page.click('#record');
      await page.waitForTimeout(Number(seconds) * 1000);
      [download] = await Promise.all([page.waitForEvent('download'), page.click('#record')]);
    });
    const made = fs.statSync(await download.path()).size;
    const asked = await page.evaluate(() => {
      const r = Module.scapeRecording;
      return { method: r.method, rate: r.bitsPerSecond, form: r.form, frames: r.frames, width: r.width, height: r.height };
    });
    const ofPicture = asked.method === 'WebCodecs';
    const first = path.join(scratch, `first.${ofPicture && asked.form.startsWith('H.264') ? 'mp4' : 'webm'}`);
    fs.copyFileSync(await download.path(), first);
    const kept = framesIn(first);

    // The picture the run is held on, as the recording should have it.
    const heldPicture = async (file) => {
      if (!ofPicture) return page.locator('#screen').screenshot({ path: file });
      const rgba = Buffer.from(await page.evaluate(() => {
        const { width, height } = Module.scapeRecording;
        const bytes = Module.HEAPU8.subarray(Module._scape_record_picture(width, height)).subarray(0, width * height * 4);
        let text = '';
        for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
        return btoa(text);
      }), 'base64');
      const rgb = Buffer.alloc((rgba.length / 4) * 3);
      for (let i = 0, o = 0; i < rgba.length; i += 4, o += 3) rgba.copy(rgb, o, i, i + 3);
      fs.writeFileSync(file, rgb);
    };
    const held = [];
    const rect = ofPicture ? [0, 0, asked.width, asked.height] : await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const at = Module._scape_layout(canvas.width, canvas.height) >> 2;
      return [...Module.HEAP32.subarray(at, at + 4)];
    });
    await page.click('#record');
    for (let i = 0; i < 5; ++i) {
      await page.waitForTimeout(1500);
      await page.keyboard.press('Pause');
      await page.waitForFunction(() => Module.scapePaused === true);
      await page.waitForTimeout(200);
      const file = path.join(scratch, `held-${i}.${ofPicture ? 'rgb' : 'png'}`);
      await heldPicture(file);
      held.push({ frame: await page.evaluate(() => Module.scapeRecording.frames) - 1, file });
      await page.keyboard.press('Pause');
    }
    const [second] = await Promise.all([page.waitForEvent('download'), page.click('#record')]);
    const video = path.join(scratch, `held${path.extname(first)}`);
    fs.copyFileSync(await second.path(), video);
    const [width, height] = ofPicture ? [asked.width, asked.height] : (await canvasSize(page)).split('x').map(Number);
    const one = width * height * 3;
    const ranges = held.map((h) => [ofPicture ? h.frame : Math.max(0, h.frame - 10), h.frame]);
    const frames = rgb(video, ranges);
    let at = 0;
    const figures = ranges.map(([a, b], i) => {
      const truth = ofPicture ? fs.readFileSync(held[i].file) : rgb(held[i].file);
      let best = -Infinity;
      for (let n = a; n <= b && at + one <= frames.length; ++n, at += one)
        best = Math.max(best, psnr(truth, frames.subarray(at, at + one), width, rect));
      return best;
    });
    const mean = figures.reduce((sum, f) => sum + f, 0) / figures.length;
    // A video second is a refresh count with WebCodecs, the time it took
    // with MediaRecorder.
    const videoSeconds = ofPicture ? asked.frames / (125875 / 1796) : recording.elapsed;
    console.log(`page ${size}, canvas ${await canvasSize(page)}, ${asked.method} ${asked.form}` +
      `${ofPicture ? ` ${asked.width}x${asked.height}` : ''} at ${((rate || asked.rate) / 1e6).toFixed(1)} ` +
      `Mbit/s: ${((made * 8) / videoSeconds / 1e6).toFixed(1)} Mbit/s made, ${kept} of ${asked.frames} frames ` +
      `kept; ${recording.core.toFixed(0)} % of a core recording, ${idle.core.toFixed(0)} % not, ` +
      `${recording.retraces.toFixed(1)} retraces a second; held frames ${mean.toFixed(1)} dB ` +
      `(${Math.min(...figures).toFixed(1)}..${Math.max(...figures).toFixed(1)})`);
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
    await page.context().close();
  }
}

try {
  if (what === 'frame') {
    const page = await browser.newPage();
    await page.goto(`${base}/timing.html`);
    await page.waitForFunction(() => window.done === true, null, { timeout: 300000, polling: 200 });
    console.log((await page.evaluate(() => lines)).join('\n'));
  } else if (what === 'paint') {
    for (const [monitor, border] of [['sharp', 'off'], ['crt', 'on'], ['crt', 'off']]) {
      const page = await flightPage(null, `&monitor=${monitor}&border=${border}`);
      await page.evaluate(() => Module._scape_toggle_pause());
      await page.waitForFunction(() => Module.scapePaused === true);
      const times = await page.evaluate((paints) => {
        const canvas = document.getElementById('screen');
        const gl = Module.scapePresenter.startsWith('webgl') ? canvas.getContext('webgl2') : null;
        const pixel = new Uint8Array(4);
        const times = [];
        for (let i = 0; i < paints; ++i) {
          const t0 = performance.now();
          Module.scapePaintAll();
          if (gl) gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
          times.push(performance.now() - t0);
        }
        return times.sort((a, b) => a - b);
      }, Number(seconds));
      const presenter = await page.evaluate(() => Module.scapePresenter.replace(/ \(.*/, ''));
      console.log(`paint ${size}, canvas ${await canvasSize(page)}, ${presenter}, ${monitor}, border ${border}: ` +
        `${times[times.length >> 1].toFixed(2)} ms (median of ${times.length}, least ${times[0].toFixed(2)})`);
      await page.context().close();
    }
  } else if (what === 'record') {
    for (const rate of rates ? rates.split(',').map((m) => Number(m) * 1e6) : [0]) await measureRecording(rate);
  } else {
    const page = await flightPage();
    const { core, elapsed, retraces } = await cost(page, () => page.waitForTimeout(Number(seconds) * 1000));
    const presenter = await page.evaluate(() => Module.scapePresenter.replace(/ \(.*/, ''));
    console.log(`page ${size}, canvas ${await canvasSize(page)}, ${presenter}: ${core.toFixed(1)} % of a core over ` +
      `${elapsed.toFixed(1)} s (all of Chromium's processes), ${retraces.toFixed(3)} retraces a second`);
  }
} finally {
  await browser.close();
  server.close();
}
