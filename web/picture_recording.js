// Videos of the picture itself, made with the browser's WebCodecs: one
// frame for each retrace the program waits for, as the programs' own
// recordings have it (docs/recording.md), each stamped with its own
// refresh's time, frame n at n x 1796 / 125875 s.
//
// A frame is the 4:3 picture without the border, scaled as the window
// scales it (the host's sharp scaling, web_presenting.cpp) to one even
// size near the picture's device size, kept for the whole recording: a
// page resized or made fullscreen meanwhile is still recorded at it.
//
// No frame is ever dropped: one the encoder cannot take yet waits, and
// while it is behind the page says so (behind), and the host holds the run
// before its next retrace until it has caught up. A held run gives no
// frames, and the stamps go on from the count, so Pause leaves no still
// stretch.
//
// The encoded frames are put in a file with its duration and its index
// (seekable) by mediabunny (mediabunny.js, from the npm package of that
// name, which the build copies into the site): H.264 in MP4 where the
// browser encodes it, else VP9 or VP8 in WebM. It is loaded when the first
// recording starts.
'use strict';
const ScapePictureRecording = (() => {
  const RefreshesPerSecond = 125875 / 1796;
  // A key frame about every second, where a player can seek to.
  const KeyFrameEvery = 70;
  // The frames the encoder may hold before the run waits for it: enough
  // that it never waits idle for the next, few enough to keep little
  // memory (a frame is its size x 4 bytes).
  const EncoderQueue = 4;
  // Encoded frames not yet in the file, likewise.
  const MuxerQueue = 8;

  // As the MediaRecorder's rate (canvas_recording.js): bits for each pixel
  // of a frame, within bounds.
  const BitsPerPixelFrame = 0.2;
  const MinimumBitsPerSecond = 4e6;
  const MaximumBitsPerSecond = 50e6;

  // Frame n's time in microseconds, as VideoFrame takes it, from n alone
  // so that no rounding adds up.
  const stamp = (n) => Math.round((n * 1796e6) / 125875);

  // The level a size needs at 70 frames a second: the smallest whose
  // frame size and rate hold it (H.264: macroblocks a frame and a second;
  // VP9: samples a frame and a second).
  const AvcLevels = [
    [0x1f, 3600, 108000], [0x20, 5120, 216000], [0x28, 8192, 245760], [0x2a, 8704, 522240],
    [0x32, 22080, 589824], [0x33, 36864, 983040], [0x34, 36864, 2073600], [0x3c, 139264, 4177920],
    [0x3d, 139264, 8355840], [0x3e, 139264, 16711680],
  ];
  const Vp9Levels = [
    [10, 36864, 829440], [11, 73728, 2764800], [20, 122880, 4608000], [21, 245760, 9216000],
    [30, 552960, 20736000], [31, 983040, 36864000], [40, 2228224, 83558400], [41, 2228224, 160432128],
    [50, 8912896, 311951360], [51, 8912896, 588251136], [52, 8912896, 1176502272],
    [60, 35651584, 1176502272], [61, 35651584, 2353004544], [62, 35651584, 4706009088],
  ];
  function level(levels, perFrame) {
    const fits = levels.find(([, frame, second]) => perFrame <= frame && perFrame * RefreshesPerSecond <= second);
    return (fits || levels[levels.length - 1])[0];
  }
  const macroblocks = (w, h) => Math.ceil(w / 16) * Math.ceil(h / 16);
  const hex = (n) => n.toString(16).padStart(2, '0');

  // The forms, best first, each with the codecs to ask the encoder for,
  // best first: H.264's High profile, else its Constrained Baseline.
  const Forms = [
    { name: 'H.264 in MP4', extension: 'mp4', type: 'video/mp4', packets: 'avc',
      codecs: (w, h) => ['6400', '42e0'].map((p) => `avc1.${p}${hex(level(AvcLevels, macroblocks(w, h)))}`) },
    { name: 'VP9 in WebM', extension: 'webm', type: 'video/webm', packets: 'vp9',
      codecs: (w, h) => [`vp09.00.${level(Vp9Levels, w * h)}.08`] },
    { name: 'VP8 in WebM', extension: 'webm', type: 'video/webm', packets: 'vp8', codecs: () => ['vp8'] },
  ];

  function bitsPerSecond(w, h) {
    const rate = BitsPerPixelFrame * w * h * RefreshesPerSecond;
    return Math.round(Math.min(MaximumBitsPerSecond, Math.max(MinimumBitsPerSecond, rate)));
  }

  const encoderConfig = (codec, w, h) => ({
    codec, width: w, height: h, bitrate: bitsPerSecond(w, h), framerate: RefreshesPerSecond,
    latencyMode: 'quality', ...(codec.startsWith('avc1') ? { avc: { format: 'avc' } } : {}),
  });

  // The best form and codec the browser encodes at w x h, or null.
  async function choose(w, h) {
    for (const form of Forms)
      for (const codec of form.codecs(w, h)) {
        const config = encoderConfig(codec, w, h);
        try {
          if ((await VideoEncoder.isConfigSupported(config)).supported) return { form, config };
        } catch {}
      }
    return null;
  }

  const present = () => typeof VideoEncoder === 'function' && typeof VideoFrame === 'function';

  // The form a recording would have at a common size, or null where
  // WebCodecs cannot record here (MediaRecorder is then the page's).
  async function probe() {
    if (!present()) return null;
    const chosen = await choose(640, 480);
    return chosen && chosen.form.name;
  }

  // The recorded size for a picture of w x h device pixels: 4:3 exactly
  // and even (8m x 6m), the nearest to it, at least 320 x 240.
  function frameSize(w, h) {
    const m = Math.max(40, Math.round(Math.min(w / 8, h / 6)));
    return { width: 8 * m, height: 6 * m };
  }

  // mediabunny, once asked for; asked again after a load that failed (a
  // page offline before the service worker kept it).
  let library = null;
  const loadLibrary = () =>
    (library ??= import('./mediabunny.js').catch((e) => {
      library = null;
      throw e;
    }));

  // Starts recording at size ({ width, height }, from frameSize): each
  // frame() takes picture(width, height), the newest refresh's RGBX bytes.
  // done(blob, extension) follows stop() once the file is complete;
  // failed(message) follows an error, after which the recording stops by
  // itself, and done follows with what the file holds.
  function start(size, picture, done, failed) {
    const { width, height } = size;
    let frames = 0; // frames taken
    let encoded = 0; // frames given to the encoder
    let muxing = 0; // encoded frames on their way into the file
    let inFile = 0; // frames in the file
    const waiting = []; // frames taken before the encoder was there
    let encoder = null, output = null, source = null, chosen = null;
    let muxed = Promise.resolve(); // the last encoded frame is in the file
    let failure = null;
    let stopping = null;
    let held = false;
    let deepest = 0; // the most frames ever waiting or in the encoder
    let waits = 0; // frames after which the run was held for the encoder
    let waitedAt = -1;

    function fail(e) {
      if (failure) return;
      failure = String((e && e.message) || e || 'the encoder failed');
      failed(failure);
      finish();
    }

    function encode({ frame, n }) {
      try {
        encoder.encode(frame, { keyFrame: n % KeyFrameEvery === 0 });
        ++encoded;
      } finally {
        frame.close();
      }
    }

    const ready = (async () => {
      const [mb, best] = await Promise.all([loadLibrary(), choose(width, height)]);
      if (!best) throw new Error(`this browser encodes no video of ${width}x${height}`);
      chosen = best;
      output = new mb.Output({
        // The index in front of the frames, so that a player starts at once.
        format: best.form.packets === 'avc'
          ? new mb.Mp4OutputFormat({ fastStart: 'in-memory' })
          : new mb.WebMOutputFormat(),
        target: new mb.BufferTarget(),
      });
      source = new mb.EncodedVideoPacketSource(best.form.packets);
      // The rate makes MP4's time scale 125875 a second, each frame 1796
      // of it: every stamp exact.
      output.addVideoTrack(source, { frameRate: RefreshesPerSecond });
      await output.start();
      encoder = new VideoEncoder({
        output: (chunk, meta) => {
          const packet = mb.EncodedPacket.fromEncodedChunk(chunk);
          ++muxing;
          muxed = muxed.then(async () => {
            try {
              if (failure) return;
              await source.add(packet, meta);
              ++inFile;
            } catch (e) {
              fail(e);
            } finally {
              --muxing;
            }
          });
        },
        error: fail,
      });
      encoder.configure(best.config);
      for (const f of waiting.splice(0)) encode(f);
    })().catch(fail);

    // Ends the encoding: the frames given are encoded and put in the file
    // with its index, or, after a failure, what the file holds so far.
    function finish() {
      if (stopping) return stopping;
      stopping = (async () => {
        await ready; // which gives the encoder the frames that waited for it
        for (const { frame } of waiting.splice(0)) frame.close(); // after a failure
        if (encoder && encoder.state === 'configured' && !failure) await encoder.flush().catch(fail);
        if (encoder && encoder.state !== 'closed') encoder.close();
        await muxed;
        let blob = new Blob([], { type: chosen ? chosen.form.type : 'video/mp4' });
        if (output && inFile > 0) {
          try {
            source.close();
            await output.finalize();
            blob = new Blob([output.target.buffer], { type: chosen.form.type });
          } catch (e) {
            if (!failure) fail(e);
          }
        }
        done(blob, chosen ? chosen.form.extension : 'mp4');
      })();
      return stopping;
    }

    return {
      method: 'WebCodecs',
      get form() {
        return chosen ? `${chosen.form.name} (${chosen.config.codec})` : null;
      },
      bitsPerSecond: bitsPerSecond(width, height),
      width,
      height,
      get frames() {
        return frames;
      },
      get encoded() {
        return encoded;
      },
      get inFile() {
        return inFile;
      },
      get deepest() {
        return deepest;
      },
      get waits() {
        return waits;
      },
      // 'recording', 'paused' while the run is held, 'inactive' once
      // stopped.
      get state() {
        return stopping ? 'inactive' : held ? 'paused' : 'recording';
      },
      get seconds() {
        return frames / RefreshesPerSecond;
      },
      // Whether the next frame would find no room: the run waits.
      behind() {
        if (stopping || failure) return false;
        const queued = encoder ? encoder.encodeQueueSize : 0;
        const now = waiting.length > 0 || queued >= EncoderQueue || muxing >= MuxerQueue;
        if (now && waitedAt !== frames) {
          waitedAt = frames;
          ++waits;
        }
        return now;
      },
      // The picture as it is now is the next frame.
      frame() {
        if (stopping || failure) return;
        const n = frames++;
        const frame = new VideoFrame(picture(width, height), {
          format: 'RGBX', codedWidth: width, codedHeight: height,
          timestamp: stamp(n), duration: stamp(n + 1) - stamp(n),
        });
        if (encoder) encode({ frame, n });
        else waiting.push({ frame, n });
        deepest = Math.max(deepest, waiting.length + (encoder ? encoder.encodeQueueSize : 0));
      },
      // The run is held (true) or goes on: no frame comes meanwhile, and
      // the next one's stamp follows the last.
      hold(now) {
        held = now;
      },
      // Ends the recording; done follows.
      stop() {
        return finish();
      },
      // For a page being closed, which waits for no encoder: the frames
      // already encoded, put in a file at once (mediabunny's work on a
      // file in memory is done in the same turn), given to offer(blob,
      // extension); those still in the encoder are lost.
      gathered(offer) {
        done = failed = () => {}; // a stop under way offers nothing more
        stopping = stopping || Promise.resolve();
        if (encoder && encoder.state !== 'closed') encoder.close();
        if (!output || inFile + muxing === 0) return;
        muxed
          .then(() => {
            source.close();
            return output.finalize();
          })
          .then(() => offer(new Blob([output.target.buffer], { type: chosen.form.type }), chosen.form.extension))
          .catch(() => {});
      },
    };
  }

  return { probe, frameSize, start };
})();
