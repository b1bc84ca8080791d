// The page side of web_host.cpp (an emscripten JS library, linked with --js-library): the canvas,
// the one pending wait, the launcher look-up and the figures; each function's contract is on its
// extern "C" declaration in web_host.cpp.
mergeInto(LibraryManager.library, {
  zp_web_init: function() {
    const params = new URLSearchParams(location.search);
    // Input-to-canvas times are kept only when asked for (metrics=1).
    const metrics = params.get('metrics') === '1';
    const canvas = document.getElementById('screen');
    const w = {
      canvas : canvas,
      // Desynchronized: the canvas skips the compositor's queue where it can (half the CPU a
      // blink costs in Chromium, and less latency).
      ctx : canvas.getContext('2d', {alpha : false, desynchronized : true}),
      metrics : metrics,
      wake : null,
      timer : 0,
      lookupPending : false,
      lookupAnswer : -1,
      leaving : false,
      ended : false,
      listening : false,  // the program's callbacks are set up: input reaches it
      listeningMs : 0,    // since when (performance.now())
      pads : 0,
      firstFrameMs : 0,
      wokeAt : 0,
      stats : {
        waits : 0,
        timerWakes : 0,
        otherWakes : 0,
        runMs : 0,  // the program's own time between a wake-up and its next wait
        presents : 0,
        rows : 0,
        latencies : []
      },
      poke : function() {
        const r = w.wake;
        if (r) {
          w.wake = null;
          w.stats.otherWakes++;
          r();
        }
      },
    };
    Module.zpWeb = w;
  },
  zp_web_local_seconds: function() {
    const d = new Date();
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
  },
  zp_web_poke: function() { Module.zpWeb.poke(); },
  // An Asyncify import (ASYNCIFY_IMPORTS in CMakeLists.txt): the program sleeps in the promise.
  // This emscripten (3.1.6) knows no `__async` key; handleAsync is what EM_ASYNC_JS would write.
  zp_web_wait__deps: ['$Asyncify'],
  zp_web_wait: function(timeout_ms) {
    return Asyncify.handleAsync(async () => {
      const w = Module.zpWeb;
      w.stats.waits++;
      if (w.wokeAt) w.stats.runMs += performance.now() - w.wokeAt;
      await new Promise((resolve) => {
        w.wake = resolve;
        if (timeout_ms >= 0) {
          w.timer = setTimeout(() => {
            w.timer = 0;
            if (w.wake === resolve) {
              w.wake = null;
              w.stats.timerWakes++;
              resolve();
            }
          }, timeout_ms);
        }
      });
      if (w.timer) clearTimeout(w.timer);
      w.timer = 0;
      w.wokeAt = performance.now();
    });
  },
  zp_web_lookup_start: function() {
    const w = Module.zpWeb;
    w.lookupPending = true;
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), 3000);
    fetch('menu.html', {method : 'HEAD', cache : 'no-store', signal : abort.signal})
        .then((r) => r.ok, () => false)
        .then((there) => {
          clearTimeout(timer);
          w.lookupPending = false;
          w.lookupAnswer = there ? 1 : 0;
          w.poke();
        });
  },
  zp_web_lookup_take: function() {
    const w = Module.zpWeb;
    const a = w.lookupAnswer;
    w.lookupAnswer = -1;
    return a;
  },
  zp_web_canvas_box: function(out) {
    const r = Module.zpWeb.canvas.getBoundingClientRect();
    HEAPF64[(out >> 3) + 0] = r.left;
    HEAPF64[(out >> 3) + 1] = r.top;
    HEAPF64[(out >> 3) + 2] = r.width;
    HEAPF64[(out >> 3) + 3] = r.height;
  },
  zp_web_resize: function(width, height) {
    const c = Module.zpWeb.canvas;
    // Setting a size, even the one it has, clears the canvas and remakes its surface: the page's
    // early surface (index.html) is kept when the first picture has the canvas's size already.
    if (c.width !== width) c.width = width;
    if (c.height !== height) c.height = height;
  },
  zp_web_put: function(pixels, width, x, y, cols, rows, input_ms, handled_ms) {
    const w = Module.zpWeb;
    const data = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * rows * 4);
    // The dirty rectangle: only those pixels are copied and marked as changed.
    w.ctx.putImageData(new ImageData(data, width, rows), 0, y, x, 0, cols, rows);
    const now = performance.now();
    if (!w.firstFrameMs) w.firstFrameMs = now;
    w.stats.presents++;
    w.stats.rows += rows;
    if (w.metrics && input_ms > 0 && w.stats.latencies.length < 100000) {
      const entry = {input : input_ms, handled : handled_ms, put : now, frame : 0};
      w.stats.latencies.push(entry);
      requestAnimationFrame((t) => { entry.frame = t; });
    }
  },
  zp_web_leave: function(ica) {
    const w = Module.zpWeb;
    w.leaving = true;
    location.assign(new URL('menu.html?ica=' + UTF8ToString(ica), location.href).href);
  },
  zp_web_attached: function() {
    Module.zpWeb.listening = true;
    Module.zpWeb.listeningMs = performance.now();
  },
  zp_web_ended: function(status) {
    const w = Module.zpWeb;
    w.ended = true;
    document.title = 'ZEPHORANDULE (ended)';
    const s = document.getElementById('status');
    if (s) {
      s.textContent = 'ended';
      s.hidden = false;
    }
  },
});
// The pointer without a mouse (web_host.cpp's gamepad block): the Gamepad API, read only while a
// pad is connected, and the keyboard pointer's page option.
mergeInto(LibraryManager.library, {
  zp_web_pad_init: function() {
    const w = Module.zpWeb;
    w.pads = 0;
    const count = () => {
      const list = navigator.getGamepads ? navigator.getGamepads() : [];
      let n = 0;
      for (const p of list) {
        if (p && p.connected) n++;
      }
      w.pads = n;
      w.poke();
    };
    window.addEventListener('gamepadconnected', count);
    window.addEventListener('gamepaddisconnected', count);
    count();
    return new URLSearchParams(location.search).get('keys') === '1' ? 1 : 0;
  },
  zp_web_pad_connected: function() { return Module.zpWeb.pads; },
  zp_web_pad_read: function(out, max) {
    const list = navigator.getGamepads ? navigator.getGamepads() : [];
    let n = 0;
    for (const p of list) {
      if (!p || !p.connected || n >= max) continue;
      const b = (i) => (p.buttons[i] && p.buttons[i].pressed) ? 1 : 0;
      const a = (i) => (typeof p.axes[i] === 'number') ? p.axes[i] : 0;
      // The standard layout: axes 0 and 1 the left stick; buttons 0 A, 1 B, 8 Back, 9 Start,
      // 12..15 the d-pad up, down, left, right.
      const v = [ a(0), a(1), b(0), b(1), b(9), b(8), b(12), b(13), b(14), b(15) ];
      for (let i = 0; i < v.length; i++) HEAPF64[(out >> 3) + n * 10 + i] = v[i];
      n++;
    }
    return n;
  },
});
