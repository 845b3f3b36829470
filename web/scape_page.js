// The page of one program (web/scape.html.in): whether the browser can run
// it, loading it with a progress bar, the canvas in device pixels, the
// touch controls, fullscreen, screenshots, recordings, Pause, the help,
// the credits, flying again and the service worker. The run itself is the host's (src/host/web/); what it
// tells the page arrives through the Module.scapeOn* hooks (page_library.js
// there).
'use strict';
(() => {
  const program = document.documentElement.dataset.program;
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const status = $('status');

  // A touch screen gets the pad and the key buttons.
  const touch = navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
  document.documentElement.classList.toggle('touch', touch);

  function say(sentence) {
    $('loading').hidden = true;
    const message = $('message');
    message.textContent = sentence;
    message.hidden = false;
    status.textContent = 'not started';
  }

  // ---- Can it run here? --------------------------------------------------

  // The smallest module that uses a SIMD instruction (i8x16.splat): a
  // browser without WebAssembly SIMD finds it invalid.
  const SimdProbe = new Uint8Array([
    0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 15, 11,
  ]);

  function whatIsMissing() {
    if (location.protocol === 'file:')
      return `${program} has to be opened from a web server: browsers do not run WebAssembly in a ` +
        'page opened as a file. Serve this folder with any static web server (for example ' +
        '"python3 -m http.server" in it) and open the page from there.';
    const simd = typeof WebAssembly === 'object' && typeof WebAssembly.validate === 'function' &&
      WebAssembly.validate(SimdProbe);
    if (!simd)
      return `${program} needs a browser that runs WebAssembly with its SIMD instructions ` +
        '(Chrome or Edge 91, Firefox 89, Safari 16.4 or later), and this one does not.';
    return null;
  }

  // ---- Loading -----------------------------------------------------------

  // The program's WebAssembly, fetched here so that the bar can show how
  // much of it has come.
  async function fetchWithProgress(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    const total = Number(response.headers.get('Content-Length')) || 0;
    const bar = $('progress');
    if (total > 0) bar.max = total;
    if (!response.body || !response.body.getReader) return new Uint8Array(await response.arrayBuffer());
    const reader = response.body.getReader();
    const parts = [];
    let loaded = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      loaded += value.length;
      if (total > 0) bar.value = Math.min(loaded, total);
    }
    bar.max = bar.value = loaded;
    const bytes = new Uint8Array(loaded);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  function failed(what) {
    say(`${program} could not be loaded: ${what}. Reload the page to try again.`);
  }

  // ---- The canvas --------------------------------------------------------

  let context = null;
  let gl = null;
  let paintQueued = false;
  let resized = false;
  let started = false;

  const css = (word) => '#' + word.toString(16).padStart(6, '0');

  // How the picture is scaled: with WebGL2 on the graphics processor where
  // there is one (web/picture_gl.js), else by the host in WebAssembly onto
  // a 2D canvas; "?present=webgl" or "?present=2d" chooses.
  function choosePresenter() {
    const wanted = new URLSearchParams(location.search).get('present');
    if (wanted !== '2d') gl = ScapeGl.create(canvas, wanted === 'webgl');
    Module.scapePresenter = gl ? `webgl (${gl.renderer})` : '2d';
  }

  // The newest refresh on the canvas. With WebGL the shader scales it (or
  // draws the monitor's look); in 2D the host scales it into the picture's
  // rectangle and gives the border bands around it, or draws the monitor's
  // look over the whole canvas (web_presenting.cpp, CanvasPaint).
  function draw() {
    if (!started || Module.scapeTextMode || canvas.hidden) return;
    const width = canvas.width, height = canvas.height;
    const begun = performance.now();
    if (gl) {
      if (!Module._scape_take_refresh() && !resized) return;
      resized = false;
      const words = (at, n) => Module.HEAPU32.subarray(at >> 2, (at >> 2) + n);
      if (look.crt) {
        const at = Module._scape_monitor_plan(width, height) >> 2;
        const [x, y, w, h, offset, rows, columns] = Module.HEAP32.subarray(at, at + 7);
        const composed = Module._scape_monitor_composed();
        gl.drawMonitor(Module.HEAPU8.subarray(composed, composed + 328 * 202 * 4), {
          x, y, width: w, height: h, offset, key: `${width}x${height} ${look.border}`,
          rows: () => new Int16Array(Module.HEAPU8.buffer, rows, h * 8),
          columns: () => new Uint16Array(Module.HEAPU8.buffer, columns, w * 8),
        });
      } else {
        const layout = Module.HEAP32.subarray(Module._scape_layout(width, height) >> 2).subarray(0, 10);
        gl.draw(Module.HEAPU8.subarray(Module._scape_picture(), Module._scape_picture() + 256000),
          words(Module._scape_border(), 202), layout);
      }
      timed(begun);
      return;
    }
    if (!context) context = canvas.getContext('2d', { alpha: false });
    const at = Module._scape_paint(width, height) >> 2;
    const words = Module.HEAP32;
    if (!words[at]) return;
    const [x, y, w, h, pixels, bands, rx, ry, rw, rh, outside] = words.subarray(at + 1, at + 12);
    if (outside) {
      context.fillStyle = '#000000';
      context.fillRect(0, 0, width, height);
    }
    if (h > 0) {
      const image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, pixels, w * h * 4), w, h);
      context.putImageData(image, x, y);
    }
    for (let b = 0, o = at + 12; b < bands; ++b, o += 4) {
      const [by, bh, colour, sides] = words.subarray(o, o + 4);
      context.fillStyle = css(colour);
      if (sides) {
        context.fillRect(rx, by, x - rx, bh);
        context.fillRect(x + w, by, rx + rw - x - w, bh);
      } else {
        context.fillRect(rx, by, rw, bh);
      }
    }
    timed(begun);
  }

  // The time each paint took, for the measurements (Module.scapePaintTimes
  // keeps the last 256, in ms): what the page spends on the picture, in
  // WebAssembly or in the calls that give WebGL its work.
  const paintTimes = [];
  function timed(since) {
    paintTimes.push(performance.now() - since);
    if (paintTimes.length > 256) paintTimes.shift();
  }

  // ---- The monitor's look ------------------------------------------------

  // The picture as sharp square pixels (as it always was) or as the VGA
  // monitor showed it (crt: the scanned lines, the grille), and the
  // overscan border around it or not: on by default with crt, off with
  // sharp. "?monitor=crt|sharp" and "?border=on|off" choose for the visit;
  // the controls choose and the page keeps the choice for later visits
  // (the border's only once it has been chosen: until then it goes with
  // the look).
  const look = { crt: false, border: false };
  const kept = (key) => {
    try {
      return localStorage.getItem(`scape.${key}`);
    } catch {
      return null;
    }
  };
  const keep = (key, value) => {
    try {
      localStorage.setItem(`scape.${key}`, value);
    } catch {}
  };
  function chooseLook() {
    const query = new URLSearchParams(location.search);
    const monitor = query.get('monitor') ?? kept('monitor');
    look.crt = monitor === 'crt';
    const border = query.get('border') ?? kept('border');
    look.border = border === 'on' ? true : border === 'off' ? false : look.crt;
    showLook();
  }
  function showLook() {
    $('monitor').setAttribute('aria-pressed', String(look.crt));
    $('border').setAttribute('aria-pressed', String(look.border));
    if (window.Module) Module.scapeLook = { monitor: look.crt ? 'crt' : 'sharp', border: look.border ? 'on' : 'off' };
    if (!started) return;
    Module._scape_set_monitor(look.crt ? 1 : 0, look.border ? 1 : 0);
    resized = true;
    queuePaint();
  }
  $('monitor').addEventListener('click', () => {
    look.crt = !look.crt;
    keep('monitor', look.crt ? 'crt' : 'sharp');
    const border = kept('border');
    if (border !== 'on' && border !== 'off') look.border = look.crt;
    showLook();
  });
  $('border').addEventListener('click', () => {
    look.border = !look.border;
    keep('border', look.border ? 'on' : 'off');
    showLook();
  });
  for (const id of ['monitor', 'border']) $(id).addEventListener('pointerdown', (e) => e.preventDefault());
  chooseLook();

  function paint() {
    paintQueued = false;
    draw();
  }

  function queuePaint() {
    if (paintQueued) return;
    paintQueued = true;
    requestAnimationFrame(paint);
  }

  // The canvas covers the stage in whole device pixels, from the first
  // whole device pixel in its top left corner, and its backing store is
  // exactly those pixels, so that the browser shows it without scaling it
  // again. The device-pixel box is the one to trust for the stage's size
  // where the browser gives it; some emulated devices report it in CSS
  // pixels, and so it is taken only where it agrees.
  const stage = $('stage');
  // Browsers lay out lengths in 64ths of a CSS pixel: a canvas of n device
  // pixels is shown unscaled only where n / devicePixelRatio is one of
  // them (at a ratio of 3, n a multiple of 3). The largest such n up to
  // the given one, within a few pixels.
  function cssExact(n) {
    for (let m = n; m > n - 32 && m > 0; --m) {
      const sixtyFourths = (m * 64) / devicePixelRatio;
      if (Math.abs(sixtyFourths - Math.round(sixtyFourths)) < 1e-6) return m;
    }
    return n;
  }
  function fitCanvas(entry) {
    const ratio = devicePixelRatio;
    let width = entry.contentRect.width * ratio, height = entry.contentRect.height * ratio;
    const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    if (box && Math.abs(box.inlineSize - width) <= 1 && Math.abs(box.blockSize - height) <= 1)
      ({ inlineSize: width, blockSize: height } = box);
    // Where the stage begins between device pixels, the canvas begins at
    // the next one.
    const at = stage.getBoundingClientRect();
    const shift = (v) => Math.ceil(v * ratio - 0.01) - v * ratio;
    const left = Math.max(0, shift(at.left)), top = Math.max(0, shift(at.top));
    width = cssExact(Math.floor(width - left + 0.01));
    height = cssExact(Math.floor(height - top + 0.01));
    if (width < 1 || height < 1) return;
    canvas.style.left = `${left / ratio}px`;
    canvas.style.top = `${top / ratio}px`;
    if (width === canvas.width && height === canvas.height) return;
    canvas.style.width = `${width / ratio}px`;
    canvas.style.height = `${height / ratio}px`;
    canvas.width = width;
    canvas.height = height;
    resized = true;
    if (started) paint(); // at once: a resized canvas is blank
  }

  const sizes = new ResizeObserver((entries) => entries.forEach(fitCanvas));
  try {
    sizes.observe(stage, { box: 'device-pixel-content-box' });
  } catch {
    sizes.observe(stage);
  }

  // ---- Controls ----------------------------------------------------------

  // A held key: the press, then after the typematic delay a repeat at its
  // rate, as a PC keyboard's (and most desktops') defaults make them.
  const RepeatDelayMs = 500;
  const RepeatEveryMs = 33;

  function press(control, repeat) {
    if (!started || Module.scapeExitCode !== undefined) return;
    const scan = control.dataset.scan;
    Module._scape_press_key(Number(scan || control.dataset.key), scan ? 1 : 0, repeat ? 1 : 0);
  }

  // Each finger on a control holds it; several fingers hold several
  // controls at once. A finger that slides on the pad moves to the control
  // it is on, as on a game pad.
  const fingers = new Map(); // pointerId -> { control, timer }

  function release(id) {
    const finger = fingers.get(id);
    if (!finger) return;
    clearTimeout(finger.timer);
    clearInterval(finger.timer);
    fingers.delete(id);
    if (![...fingers.values()].some((f) => f.control === finger.control)) finger.control.classList.remove('held');
  }

  function hold(id, control) {
    release(id);
    const finger = { control, timer: 0 };
    fingers.set(id, finger);
    control.classList.add('held');
    press(control, false);
    if (control.hasAttribute('data-repeat')) {
      finger.timer = setTimeout(() => {
        finger.timer = setInterval(() => press(control, true), RepeatEveryMs);
      }, RepeatDelayMs);
    }
  }

  const keyControl = (target) => (target instanceof Element ? target.closest('[data-key], [data-scan]') : null);

  for (const group of [$('pad'), $('keys')]) {
    group.addEventListener('pointerdown', (e) => {
      const control = keyControl(e.target);
      if (!control) return;
      e.preventDefault();
      // Pointer events of the finger stay with the group, also off it.
      group.setPointerCapture(e.pointerId);
      hold(e.pointerId, control);
    });
    group.addEventListener('pointermove', (e) => {
      const finger = fingers.get(e.pointerId);
      if (!finger || group.id !== 'pad') return;
      const control = keyControl(document.elementFromPoint(e.clientX, e.clientY));
      if (control && control !== finger.control && group.contains(control)) hold(e.pointerId, control);
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture'])
      group.addEventListener(type, (e) => release(e.pointerId));
  }
  // A long press brings no menu, a drag selects nothing.
  for (const type of ['contextmenu', 'selectstart', 'dragstart'])
    $('app').addEventListener(type, (e) => e.preventDefault());
  // Safari's pinch, which touch-action alone does not stop there.
  for (const type of ['gesturestart', 'gesturechange'])
    document.addEventListener(type, (e) => e.preventDefault());
  if (touch) document.addEventListener('touchmove', (e) => e.preventDefault(), { passive: false });

  // ---- Fullscreen --------------------------------------------------------

  const app = $('app');
  const fullscreenElement = () => document.fullscreenElement || document.webkitFullscreenElement;
  function toggleFullscreen() {
    if (fullscreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    } else if (app.requestFullscreen) {
      app.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
    } else if (app.webkitRequestFullscreen) {
      app.webkitRequestFullscreen();
    }
  }
  if (!document.fullscreenEnabled && !document.webkitFullscreenEnabled) $('fullscreen').hidden = true;
  $('fullscreen').addEventListener('click', toggleFullscreen);

  // ---- Screenshots -------------------------------------------------------

  // Numbered as the window numbers them, screenshots and recordings each
  // on their own; the counts go on across visits.
  function nextName(kind, extension) {
    const key = `${program}.${kind}`;
    let n = 1;
    try {
      n = (Number(localStorage.getItem(key)) || 0) + 1;
      localStorage.setItem(key, String(n));
    } catch {}
    return `${program}-${String(n).padStart(4, '0')}.${extension}`;
  }

  function offer(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // A notice over the picture for about two seconds, as the window draws
  // its own, and in the status line below it.
  const notice = $('notice');
  let noticeTimer = 0;
  function showNotice(text) {
    clearTimeout(noticeTimer);
    notice.textContent = text;
    notice.hidden = false;
    noticeTimer = setTimeout(() => (notice.hidden = true), 2000);
  }

  let flash = 0;
  function note(text) {
    clearTimeout(flash);
    const before = status.dataset.state || status.textContent;
    status.textContent = text;
    flash = setTimeout(() => (status.textContent = before), 2000);
    showNotice(text);
  }

  // The picture as the canvas shows it, in the palette as it is at the end
  // of the frame: the page runs only between frames.
  async function screenshot() {
    if (!started || !Module.scapeScreen) return;
    const { screen, palette } = Module.scapeScreen();
    const name = nextName('screenshots', 'png');
    try {
      offer(await ScapePng.screenshot(screen, palette), name);
      note(`saved ${name}`);
    } catch (e) {
      note(`cannot save ${name}: ${e.message || e}`);
    }
  }
  $('shot').addEventListener('click', screenshot);

  // ---- Recordings --------------------------------------------------------

  // A video, a frame for each retrace the program waits for, offered as a
  // download when it stops: by the control or Shift+F12 again, the end of
  // the run, or the page being hidden or closed, so that no recording goes
  // on unseen or is lost. Where the browser has a WebCodecs encoder it is
  // of the picture itself, every frame at its exact time
  // (web/picture_recording.js); elsewhere MediaRecorder records the canvas
  // (web/canvas_recording.js). The control's title says which.
  const recordButton = $('record');
  let recording = null; // the recording under way
  let saving = null; // the last one stopped, until the recorder has given all of it
  let shownSecond = -1;
  let ofPicture = false; // WebCodecs records here
  let idleTitle = 'Record a video (Shift+F12)';

  const minutes = (seconds) => `${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, '0')}`;

  function showRecording() {
    const on = recording !== null;
    recordButton.setAttribute('aria-pressed', String(on));
    recordButton.classList.toggle('recording', on);
    recordButton.title = on ? 'Stop the recording and save it (Shift+F12)' : idleTitle;
    if (!on) {
      recordButton.textContent = 'Record';
      return;
    }
    const second = Math.floor(recording.seconds);
    if (second === shownSecond && recordButton.firstChild) return;
    shownSecond = second;
    recordButton.textContent = `Stop ${minutes(second)}`;
  }

  function saveRecording(blob, extension, frames, failure) {
    if (!frames || !blob.size) return note(failure ? `cannot record: ${failure}` : 'nothing recorded');
    const name = nextName('recordings', extension);
    offer(blob, name);
    note(`saved ${name} (${minutes(frames / (125875 / 1796))}, ${frames} frames)`);
  }

  // The recorder has given all it had, stopped or failing: the video is
  // offered.
  function recorded(made, blob, extension, failure) {
    if (recording === made) {
      recording = null;
      removeEventListener('beforeunload', keepRecording);
      showRecording();
    }
    if (saving === made) saving = null;
    saveRecording(blob, extension, made.frames, failure);
  }

  // The newest refresh as a recording's frame of width x height: RGBX
  // bytes in the program's memory, scaled there (scape_record_picture).
  function recordedPicture(width, height) {
    const at = Module._scape_record_picture(width, height);
    return new Uint8Array(Module.HEAPU8.buffer, at, width * height * 4);
  }

  function startRecording() {
    if (!started || Module.scapeExitCode !== undefined || recordButton.disabled || recording) return;
    let made = null, failure = null;
    const done = (blob, extension) => recorded(made, blob, extension, failure);
    const failed = (why) => note(`cannot record: ${(failure = why)}`);
    try {
      if (ofPicture) {
        // The picture's rectangle on the canvas, in device pixels.
        const at = Module._scape_layout(canvas.width, canvas.height) >> 2;
        const [width, height] = Module.HEAP32.subarray(at + 2, at + 4);
        const size = ScapePictureRecording.frameSize(width, height);
        made = ScapePictureRecording.start(size, recordedPicture, done, failed);
      } else {
        made = ScapeRecording.start(canvas, done, failed);
      }
    } catch (e) {
      note(`cannot record: ${e.message || e}`);
    }
    if (!made) return;
    recording = made;
    Module.scapeRecording = made; // the last one begun, for tests: its frames, form and rate
    shownSecond = -1;
    if (Module.scapePaused || Module.scapeHidden) made.hold(true);
    addEventListener('beforeunload', keepRecording);
    showRecording();
    note('recording');
  }

  function stopRecording() {
    if (!recording) return;
    saving = recording;
    recording = null;
    removeEventListener('beforeunload', keepRecording);
    saving.stop();
    showRecording();
  }

  // Closing the page while recording asks first, as with unsaved work.
  function keepRecording(e) {
    e.preventDefault();
    e.returnValue = '';
  }

  function toggleRecording() {
    recording ? stopRecording() : startRecording();
  }

  // Each retrace's refresh is taken as a frame (for MediaRecorder painted
  // on the canvas at once, which it records). This runs inside the
  // program's call: whatever fails here ends the recording, never the run.
  function recordRetrace() {
    if (!recording || Module.scapeTextMode || canvas.hidden) return;
    try {
      if (recording.method === 'MediaRecorder') draw();
      recording.frame();
      showRecording();
    } catch (e) {
      note(`cannot record: ${e.message || e}`);
      stopRecording();
    }
  }

  // Whether the run waits before its next retrace: while the recording's
  // encoder has no room for another frame (the host asks, web_host.cpp).
  function behind() {
    return recording !== null && typeof recording.behind === 'function' && recording.behind();
  }

  // The recorder is chosen once the browser has said which encoders it
  // has; until then the control waits, disabled.
  recordButton.disabled = true;
  ScapePictureRecording.probe()
    .catch(() => null)
    .then((form) => {
      ofPicture = form !== null;
      const unable = ofPicture ? null : ScapeRecording.whyNot(canvas);
      idleTitle = unable || `Record a video (Shift+F12): ${ofPicture ? `WebCodecs, ${form}` :
        `MediaRecorder, ${ScapeRecording.formName()}`}`;
      recordButton.title = idleTitle;
      recordButton.disabled = unable !== null || !!(window.Module && Module.scapeExitCode !== undefined);
    });
  recordButton.addEventListener('click', toggleRecording);
  recordButton.addEventListener('pointerdown', (e) => e.preventDefault()); // keeps the focus off it

  // A page being left waits for nothing: what is gathered so far (with
  // MediaRecorder all but the last half second at most, with WebCodecs all
  // but the frames still in the encoder) is offered at once, where the
  // browser still allows it (Chromium does for a page navigated away from,
  // not for a closed one).
  addEventListener('pagehide', () => {
    const made = recording || saving;
    if (!made) return;
    recording = saving = null;
    removeEventListener('beforeunload', keepRecording);
    made.gathered((blob, extension) => saveRecording(blob, extension, made.frames));
  });

  // ---- Pause, the help, the page's own keys ------------------------------

  const pauseButton = $('pause');
  pauseButton.addEventListener('click', () => started && Module._scape_toggle_pause());
  pauseButton.addEventListener('pointerdown', (e) => e.preventDefault()); // keeps the focus off it

  const help = $('help');
  function showHelp(shown) {
    help.hidden = !shown;
    $('help-button').setAttribute('aria-expanded', String(shown));
  }
  $('help-button').addEventListener('click', () => showHelp(help.hidden));
  $('help-close').addEventListener('click', () => showHelp(false));

  // The page's keys come before the program's: this listener is the
  // window's first in the capture phase, and what it takes goes no
  // further. ? shows the keys and hides them again; while they are shown
  // Esc hides them (and does not end the flight). F11 and Alt+Enter
  // (fullscreen), F12 (screenshot) and Shift+F12 (recording) are the
  // page's, as they are the window's; Ctrl, Alt or Shift with F11 and Ctrl
  // or Alt with F12 are the PC's keys (host/pc/pc_keyboard.h,
  // MachineKeyOf, says the same). A held key acts once.
  addEventListener('keydown', (e) => {
    const helpKey = (e.key === '?' && !e.ctrlKey && !e.altKey && !e.metaKey) ||
      (e.key === 'Escape' && !help.hidden);
    if (helpKey) {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (!e.repeat) showHelp(e.key === '?' && help.hidden);
      return;
    }
    const modified = e.shiftKey || e.ctrlKey || e.altKey;
    const full = (e.key === 'F11' && !modified) || (e.altKey && e.key === 'Enter');
    if (!full && (e.key !== 'F12' || e.ctrlKey || e.altKey)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (e.repeat) return;
    if (full) toggleFullscreen();
    else if (e.shiftKey) toggleRecording();
    else screenshot();
  }, true);
  // A button that took the focus would otherwise take Enter and Space.
  for (const button of document.querySelectorAll('#tools button:not(#again), #help button'))
    button.addEventListener('keydown', (e) => (e.key === 'Enter' || e.key === ' ') && e.preventDefault());

  // After the end, another flight: the page and the program begin anew.
  $('again').addEventListener('click', () => location.reload());

  // ---- The credits -------------------------------------------------------

  // The text lines (the credits, an error) fit the width of the stage:
  // their type is made smaller until the longest line fits, as a PC's 80
  // columns always fit its screen.
  const consoleBlock = $('console');
  function fitText() {
    if (!consoleBlock.firstChild || consoleBlock.clientWidth === 0) return;
    consoleBlock.style.fontSize = '';
    const full = parseFloat(getComputedStyle(consoleBlock).fontSize);
    let size = full;
    for (let tries = 0; tries < 40 && consoleBlock.scrollWidth > consoleBlock.clientWidth; ++tries) {
      size = Math.min(size * 0.98, (size * consoleBlock.clientWidth) / consoleBlock.scrollWidth);
      consoleBlock.style.fontSize = `${size.toFixed(2)}px`;
    }
  }
  new MutationObserver(fitText).observe(consoleBlock, { childList: true });
  new ResizeObserver(fitText).observe(consoleBlock);

  // ---- What the run tells the page ---------------------------------------

  function setState(text) {
    status.dataset.state = text;
    status.textContent = text;
  }

  // A hidden page holds the run, and ends a recording: a page hidden may
  // never be shown again.
  function hidden() {
    if (document.hidden) stopRecording();
    if (started && Module.scapeExitCode === undefined) Module._scape_set_hidden(document.hidden ? 1 : 0);
  }
  document.addEventListener('visibilitychange', hidden);

  function start() {
    if (whatIsMissing()) return say(whatIsMissing());
    window.Module = {
      instantiateWasm(imports, receive) {
        fetchWithProgress(`${program}.wasm`)
          .then((bytes) => WebAssembly.instantiate(bytes, imports))
          .then((result) => receive(result.instance, result.module))
          .catch((e) => failed(e.message || String(e)));
        return {};
      },
      onAbort(what) {
        const line = document.createElement('div');
        line.className = 'error';
        line.textContent = 'aborted: ' + what;
        $('console').appendChild(line);
      },
      scapeOnStart() {
        choosePresenter();
        started = true;
        Module.scapePaintTimes = paintTimes;
        // All of the canvas painted anew at once (for measurements).
        Module.scapePaintAll = () => {
          Module._scape_set_monitor(look.crt ? 1 : 0, look.border ? 1 : 0);
          resized = true;
          draw();
        };
        Module.scapeMonitorPath = ['portable', 'sse4.1', 'avx2'][Module._scape_monitor_path()];
        chooseLook();
        $('loading').hidden = true;
        canvas.hidden = false;
        setState('running');
        hidden();
        queuePaint();
      },
      scapeOnRefresh: queuePaint,
      scapeOnRetrace: recordRetrace,
      scapeBehind: behind,
      scapeOnTextMode(text) {
        canvas.hidden = text;
        if (!text) queuePaint();
      },
      scapeOnHeld(paused, pageHidden) {
        // "paused" as the pause begins; it goes with the pause.
        const was = pauseButton.getAttribute('aria-pressed') === 'true';
        if (paused && !was) showNotice('paused');
        if (!paused && was && notice.textContent === 'paused') notice.hidden = true;
        pauseButton.setAttribute('aria-pressed', String(paused));
        pauseButton.textContent = paused ? 'Go on' : 'Pause';
        setState(paused ? 'paused: a key goes on' : pageHidden ? 'held while hidden' : 'running');
        if (recording) recording.hold(paused || pageHidden);
      },
      scapeOnExit(code) {
        setState(`exit code ${code}`);
        stopRecording();
        for (const button of document.querySelectorAll('[data-key], [data-scan], #pause, #record'))
          button.disabled = true;
        for (const id of [...fingers.keys()]) release(id);
        fitText();
        $('again').hidden = false;
        $('again').focus({ preventScroll: true });
      },
    };
    const script = document.createElement('script');
    script.src = `${program}.js`;
    script.onerror = () => failed(`${program}.js did not load`);
    document.body.appendChild(script);
  }

  start();

  // Offline start and the home screen: the service worker keeps every file
  // of the site.
  if ('serviceWorker' in navigator && location.protocol !== 'file:')
    navigator.serviceWorker.register('service-worker.js').catch(() => {});
})();
