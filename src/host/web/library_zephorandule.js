// The page side of web_host.cpp (an emscripten JS library, linked with --js-library): the canvas,
// the one pending wait, the launcher look-up and the figures; each function's contract is on its
// extern "C" declaration in web_host.cpp.
mergeInto(LibraryManager.library, {
  zp_web_init: function(start_ms) {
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
      startMs : start_ms,
      // The blink's two kept bands (zp_web_put's keep) and the page's own flips of them while the
      // program sleeps: the flip index k puts band (first + k) & 1 at first + k * period (host
      // microseconds); `showing` is the band on the canvas, `presented` the program's last.
      blink : {bands : [ null, null ], x : 0, y : 0, showing : -1, presented : -1, on : false,
               first : 0, period : 0, start : 0, k : 0, timer : 0},
      // Puts the band of the last flip due at or before host time us (nothing before the first).
      blinkTo : function(us) {
        const b = w.blink;
        if (!b.on || us < b.first) return;
        const k = Math.floor((us - b.first) / b.period);
        const band = (b.start + k) & 1;
        b.k = k + 1;
        if (band === b.showing) return;
        w.ctx.putImageData(b.bands[band], b.x, b.y);
        b.showing = band;
        w.stats.pageFlips++;
      },
      stats : {
        waits : 0,
        timerWakes : 0,
        otherWakes : 0,
        runMs : 0,  // the program's own time between a wake-up and its next wait
        presents : 0,
        pageFlips : 0,  // blink flips the page put by itself while the program slept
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
  zp_web_put: function(pixels, width, x, y, cols, rows, input_ms, handled_ms, keep) {
    const w = Module.zpWeb;
    const data = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * rows * 4);
    // The dirty rectangle: only those pixels are copied and marked as changed.
    w.ctx.putImageData(new ImageData(data, width, rows), 0, y, x, 0, cols, rows);
    const b = w.blink;
    if (keep === 0 || keep === 1) {
      const band = new ImageData(cols, rows);
      for (let r = 0; r < rows; r++) {
        band.data.set(data.subarray((r * width + x) * 4, (r * width + x + cols) * 4), r * cols * 4);
      }
      b.bands[keep] = band;
      b.x = x;
      b.y = y;
      b.showing = b.presented = keep;
    } else {
      b.showing = b.presented = -1;
    }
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
  zp_web_blink_start: function(first_us, period_us, first) {
    const w = Module.zpWeb;
    const b = w.blink;
    if (!b.bands[0] || !b.bands[1] || b.presented < 0 || !(period_us > 0)) return;
    Object.assign(b, {on : true, first : first_us, period : period_us, start : first, k : 0});
    if (w.virtualClock) return;  // the test clock puts the flips as it moves
    // Each flip at or after its moment on the page's clock, as the program's own timer would.
    const next = () => {
      const at = w.startMs + (b.first + b.k * b.period) / 1000;
      b.timer = setTimeout(() => {
        b.timer = 0;
        if (!b.on) return;
        const us = (performance.now() - w.startMs) * 1000;
        if (us >= b.first + b.k * b.period) w.blinkTo(us);
        next();
      }, Math.max(0, Math.ceil(at - performance.now())));
    };
    next();
  },
  zp_web_blink_stop: function() {
    const w = Module.zpWeb;
    const b = w.blink;
    if (b.timer) clearTimeout(b.timer);
    b.timer = 0;
    b.on = false;
    // What the program last presented, which it takes the canvas to show.
    if (b.presented >= 0 && b.showing !== b.presented) {
      w.ctx.putImageData(b.bands[b.presented], b.x, b.y);
      b.showing = b.presented;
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
