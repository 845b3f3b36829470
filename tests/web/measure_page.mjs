// What a page of the web build costs in headless Chromium: the frame timed
// in WebAssembly (bench/frame_timing.cpp as the web build compiled it, run
// in a page), and the whole browser's processor time over 10 s of a flight
// at a page size. Run by scripts/measure_web.sh, which sets these beside
// the native figures of the same run.
//
//   node measure_page.mjs frame WEB_BUILD_DIRECTORY
//   node measure_page.mjs cpu WEB_BUILD_DIRECTORY WIDTHxHEIGHT[@RATIO][+touch] [SECONDS [2d|webgl]]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';

const [what, site, size = '1280x800', seconds = '10', present = ''] = process.argv.slice(2);
if (!['frame', 'cpu'].includes(what) || !site) {
  console.error('usage: node measure_page.mjs frame|cpu WEB_BUILD_DIRECTORY [WIDTHxHEIGHT[@RATIO] [SECONDS]]');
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

try {
  if (what === 'frame') {
    const page = await browser.newPage();
    await page.goto(`${base}/timing.html`);
    await page.waitForFunction(() => window.done === true, null, { timeout: 300000, polling: 200 });
    console.log((await page.evaluate(() => lines)).join('\n'));
  } else {
    const [, w, h, ratio = '1', touch] = size.match(/^(\d+)x(\d+)(?:@([\d.]+))?(\+touch)?$/) || [];
    if (!w) throw new Error(`not a page size: ${size}`);
    const context = await browser.newContext({ viewport: { width: +w, height: +h }, deviceScaleFactor: +ratio,
      hasTouch: !!touch, isMobile: !!touch });
    const page = await context.newPage();
    await page.goto(`${base}/mandelscape.html${present ? `?present=${present}` : ''}`);
    // Into the flight, past its start.
    await page.waitForFunction(() => window.Module && Module.scapeStarted && Module.scapeCamera().heading !== 0,
      null, { timeout: 60000, polling: 50 });
    await page.waitForTimeout(1000);
    const pid = process.pid;
    const r0 = await page.evaluate(() => Module.scapeRetraces());
    const t0 = treeTime(pid), started = Date.now();
    await page.waitForTimeout(Number(seconds) * 1000);
    const t1 = treeTime(pid), elapsed = (Date.now() - started) / 1000;
    const r1 = await page.evaluate(() => Module.scapeRetraces());
    const canvas = await page.evaluate(() => `${document.getElementById('screen').width}x${document.getElementById('screen').height}`);
    const presenter = await page.evaluate(() => Module.scapePresenter.replace(/ \(.*/, ''));
    console.log(`page ${size}, canvas ${canvas}, ${presenter}: ${(((t1 - t0) / elapsed) * 100).toFixed(1)} % of a core over ` +
      `${elapsed.toFixed(1)} s (all of Chromium's processes), ${((r1 - r0) / elapsed).toFixed(3)} retraces a second`);
  }
} finally {
  await browser.close();
  server.close();
}
