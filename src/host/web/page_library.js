// What the browser host (web_host.cpp and its files) asks of the page, as
// an Emscripten library: each function here is called from C++ by its name.
//
// The page's elements by id: "screen" (the canvas), "console" (the text
// lines), "download" (a link) and "status" (a line for the state of the
// run). A missing element is skipped. Module.scape* are the page's view of
// the run, for the page's own controls (web/scape_page.js) and for tests.

mergeInto(LibraryManager.library, {
  // Makes the run visible to the page: the display memory, the palette as
  // 256 level triples, the count of retraces waited for, the camera (six
  // 16-bit fields) and the last key bytes the program read (a ring of 256
  // and the count of bytes read).
  scape_page_begin: function (screen, palette, retraces, camera, keys, keys_read) {
    Module.scapeScreen = () => ({
      screen: HEAPU8.slice(screen, screen + 64000),
      palette: HEAPU8.slice(palette, palette + 768),
    });
    Module.scapeRetraces = () => HEAPU32[retraces >> 2];
    Module.scapeCamera = () => {
      const c = HEAP16.subarray(camera >> 1, (camera >> 1) + 6);
      return {
        x: c[0] & 0xffff, y: c[1] & 0xffff, heading: c[2] & 0xffff,
        velX: c[3], velY: c[4], velHeading: c[5],
      };
    };
    // The key bytes read since the count was n: at most the last 256.
    Module.scapeKeysRead = (n = 0) => {
      const count = HEAPU32[keys_read >> 2];
      const bytes = [];
      for (let i = Math.max(n, count - 256); i < count; ++i) bytes.push(HEAPU8[keys + (i & 255)]);
      return { count, bytes };
    };
    Module.scapeStarted = true;
    if (Module.scapeOnStart) Module.scapeOnStart();
  },

  // The run is held (the Pause key or a hidden page) or goes on.
  scape_page_held: function (paused, hidden) {
    Module.scapePaused = !!paused;
    Module.scapeHidden = !!hidden;
    if (Module.scapeOnHeld) Module.scapeOnHeld(!!paused, !!hidden);
  },

  // A new refresh is there to paint.
  scape_page_refreshed: function () {
    if (Module.scapeOnRefresh) Module.scapeOnRefresh();
  },

  // The refresh just presented is one whose retrace the program waits
  // for: a frame of a recording. The page may paint it now, before the
  // program goes on.
  scape_page_retrace: function () {
    if (Module.scapeOnRetrace) Module.scapeOnRetrace();
  },

  // Whether the page has no room yet for the next retrace's frame (a
  // recording's encoder is behind): the host holds the run until it has.
  scape_page_behind: function () {
    return Module.scapeBehind && Module.scapeBehind() ? 1 : 0;
  },

  // Shows the canvas (false) or the text lines alone (true).
  scape_page_text_mode: function (text) {
    Module.scapeTextMode = !!text;
    if (Module.scapeOnTextMode) Module.scapeOnTextMode(!!text);
  },

  scape_page_console_line: function (text, error) {
    const line = UTF8ToString(text);
    (error ? console.error : console.log)(line);
    const block = document.getElementById('console');
    if (!block) return;
    const element = document.createElement('div');
    element.textContent = line;
    if (error) element.className = 'error';
    block.appendChild(element);
  },

  // Offers bytes as a download under the given name; a later offer
  // replaces an earlier one.
  scape_page_offer_download: function (name, data, size) {
    const link = document.getElementById('download');
    if (!link) return;
    const file = UTF8ToString(name);
    if (link.href.startsWith('blob:')) URL.revokeObjectURL(link.href);
    const blob = new Blob([HEAPU8.slice(data, data + size)], { type: 'application/octet-stream' });
    link.href = URL.createObjectURL(blob);
    link.download = file;
    link.textContent = 'download ' + file + ' (' + size + ' bytes)';
    link.hidden = false;
  },

  scape_page_exit: function (code) {
    Module.scapeExitCode = code;
    if (Module.scapeOnExit) Module.scapeOnExit(code);
  },
});
