// Videos of the canvas, made by the browser's own MediaRecorder: one frame
// for each retrace the program waits for, as the programs' own recordings
// have it (docs/recording.md), the picture as the canvas shows it. The
// page uses it where the browser has no WebCodecs encoder
// (picture_recording.js makes the recordings elsewhere).
//
// A frame is taken right after the page has painted the retrace's refresh,
// in the same task, so that a WebGL canvas still holds its picture. Where
// the browser can make a video track of frames given to it (Chromium's
// MediaStreamTrackGenerator), each frame is a VideoFrame of the canvas
// taken there and then: every retrace is a frame, however many the
// program makes before the page next updates the screen. Elsewhere the
// canvas's own stream gives a frame on request (captureStream(0),
// requestFrame), taken when the browser next updates the screen: at most
// one a displayed frame, so a 60 Hz display keeps 60 of the 70.
//
// MediaRecorder stamps each frame with the time it arrives, so a video
// lasts as long as its recording in real time, less the time the run was
// held (the recorder is paused meanwhile).
'use strict';
const ScapeRecording = (() => {
  // The forms, best first: VP9 keeps the terrain's edges at a given rate
  // better than VP8; MP4 for the browsers that record no WebM.
  const Forms = [
    { type: 'video/webm;codecs=vp9', extension: 'webm', name: 'VP9 in WebM' },
    { type: 'video/webm;codecs=vp8', extension: 'webm', name: 'VP8 in WebM' },
    { type: 'video/webm', extension: 'webm', name: 'WebM' },
    { type: 'video/mp4', extension: 'mp4', name: 'MP4' },
  ];

  // The rate: bits for each device pixel of the canvas in each frame,
  // within bounds. At half of it the enlarged pixels' edges smear and
  // narrow columns of terrain run together; more gains the picture little
  // (docs/recording.md has the figures, from tests/web/measure_page.mjs).
  const BitsPerPixelFrame = 0.2;
  const MinimumBitsPerSecond = 4e6;
  const MaximumBitsPerSecond = 50e6;
  const RefreshesPerSecond = 125875 / 1796;
  const SettleMs = 100;

  const chooseForm = () =>
    typeof MediaRecorder === 'function' && typeof MediaRecorder.isTypeSupported === 'function'
      ? Forms.find((f) => MediaRecorder.isTypeSupported(f.type)) || null
      : null;
  const frameGenerator = () => typeof MediaStreamTrackGenerator === 'function' && typeof VideoFrame === 'function';
  const canvasStream = (canvas) =>
    typeof canvas.captureStream === 'function' && typeof CanvasCaptureMediaStreamTrack === 'function' &&
    typeof CanvasCaptureMediaStreamTrack.prototype.requestFrame === 'function';

  // Why this browser cannot record the canvas, in one sentence, or null
  // (asked where WebCodecs cannot record).
  function whyNot(canvas) {
    if (typeof MediaRecorder !== 'function')
      return 'This browser cannot record video: it has no WebCodecs video encoder and no MediaRecorder.';
    if (!frameGenerator() && !canvasStream(canvas))
      return 'This browser cannot record video: it cannot make a video stream of the picture.';
    if (!chooseForm()) return 'This browser cannot record video as WebM or MP4.';
    return null;
  }

  // The form this browser records, in words ("VP9 in WebM"), or null.
  const formName = () => (chooseForm() || {}).name || null;

  function bitsPerSecond(canvas) {
    const rate = BitsPerPixelFrame * canvas.width * canvas.height * RefreshesPerSecond;
    return Math.round(Math.min(MaximumBitsPerSecond, Math.max(MinimumBitsPerSecond, rate)));
  }

  // Starts recording the canvas; null where it cannot (whyNot says why),
  // and it throws where the browser refuses. done(blob, extension) follows
  // stop() once the recorder has given all it holds; failed(message)
  // follows an error of the recorder, which then stops by itself, and done
  // follows with what it had gathered.
  function start(canvas, done, failed) {
    const form = chooseForm();
    if (!form || whyNot(canvas)) return null;
    let track, writer = null;
    if (frameGenerator()) {
      track = new MediaStreamTrackGenerator({ kind: 'video' });
      writer = track.writable.getWriter();
    } else {
      [track] = canvas.captureStream(0).getVideoTracks();
    }
    const rate = bitsPerSecond(canvas);
    const recorder = new MediaRecorder(new MediaStream([track]), { mimeType: form.type, videoBitsPerSecond: rate });
    const chunks = [];
    const type = form.type.split(';')[0];
    let frames = 0;
    let delivered = Promise.resolve(); // the last frame given has reached the track
    let stopping = null;
    let held = false; // the run is held: the recorder is paused, or is to be

    recorder.ondataavailable = (e) => e.data.size > 0 && chunks.push(e.data);
    recorder.onerror = (e) => failed(String((e.error && e.error.message) || e.error || 'the recorder failed'));
    recorder.onstop = () => {
      track.stop();
      done(new Blob(chunks, { type }), form.extension);
    };
    // Half a second of video a chunk: what is gathered is in the page's
    // hands at most half a second after it was recorded, for a page closed
    // while recording (gathered).
    recorder.start(500);

    // A frame given to the track reaches the recorder's encoder a few
    // milliseconds later, on the browser's own threads, and a recorder
    // paused or stopped before that drops it: the last frame before a hold
    // or the end would be lost. Neither the track nor the recorder tells
    // when a frame has arrived, so they are paused or stopped a while
    // after the last frame was given (a requested one is taken at the next
    // screen update, which two animation frames cover). The video shows
    // that frame the while longer.
    const settled = () =>
      (writer ? delivered : new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))))
        .then(() => new Promise((r) => setTimeout(r, SettleMs)));

    return {
      method: 'MediaRecorder',
      form: form.type,
      bitsPerSecond: rate,
      get frames() {
        return frames;
      },
      // The recorder's: 'recording', 'paused' while the run is held, or
      // 'inactive' once stopped.
      get state() {
        return recorder.state;
      },
      // The seconds of video recorded: a frame is a refresh.
      get seconds() {
        return frames / RefreshesPerSecond;
      },
      // The canvas as it is now is the next frame.
      frame() {
        if (stopping || recorder.state !== 'recording') return;
        if (writer) {
          const timestamp = Math.round((frames * 1e6) / RefreshesPerSecond);
          delivered = writer.write(new VideoFrame(canvas, { timestamp })).catch(() => {});
        } else {
          track.requestFrame();
        }
        ++frames;
      },
      // The run is held (true) or goes on: the video has no still stretch.
      async hold(now) {
        held = now;
        if (!held) {
          if (recorder.state === 'paused') recorder.resume();
          return;
        }
        await settled();
        if (held && !stopping && recorder.state === 'recording') recorder.pause();
      },
      // Ends the recording; done follows.
      stop() {
        if (!stopping)
          stopping = settled().then(() => {
            if (recorder.state !== 'inactive') recorder.stop();
          });
        return stopping;
      },
      // What is gathered so far, given to offer(blob, extension) at once
      // (all but the last half second at most): for a page being closed,
      // which waits for nothing.
      gathered(offer) {
        recorder.onstop = null;
        stopping = stopping || Promise.resolve();
        if (recorder.state !== 'inactive') recorder.stop();
        track.stop();
        offer(new Blob(chunks, { type }), form.extension);
      },
    };
  }

  return { whyNot, formName, start };
})();
