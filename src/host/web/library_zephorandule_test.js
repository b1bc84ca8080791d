// The test page's own JavaScript (linked only into build/web/test-site, never into the page
// web.sh serves): the virtual clock and window.zpTest; contracts on the extern "C" declarations in
// web_host.cpp.
mergeInto(LibraryManager.library, {
  // Called after zp_web_init: puts the test clock beside Module.zpWeb and returns the time of day
  // at virtual time 0 from ?tod=SECONDS (0 when absent or out of range).
  zp_web_test_init: function() {
    const w = Module.zpWeb;
    w.now = 0;
    w.deadline = Infinity;
    w.virtualClock = true;  // the page's own blink flips go with this clock (w.blinkTo)
    const tod = Number(new URLSearchParams(location.search).get('tod'));
    const tick = () => new Promise((r) => setTimeout(r, 0));
    const settled = async () => {
      while (!w.ended && !w.leaving && (!w.wake || w.lookupPending)) await tick();
    };
    window.zpTest = {
      get now() { return w.now; },
      settled : settled,
      advanceTo : async (us) => {
        for (;;) {
          await settled();
          if (w.ended || w.leaving) return;
          if (w.deadline <= us) {
            w.now = Math.max(w.now, w.deadline);
            w.blinkTo(w.now);
            w.poke();
          } else {
            w.now = Math.max(w.now, us);
            w.blinkTo(w.now);
            return;
          }
        }
      },
    };
    return Number.isFinite(tod) && tod >= 0 && tod < 86400 ? tod : 0;
  },
  zp_web_test_now_us: function() { return Module.zpWeb.now; },
  // An Asyncify import: sleeps until poked; zpTest.advanceTo pokes it once virtual time reaches
  // deadline_us.
  zp_web_test_wait__deps: ['$Asyncify'],
  zp_web_test_wait: function(deadline_us) {
    return Asyncify.handleAsync(async () => {
      const w = Module.zpWeb;
      w.stats.waits++;
      await new Promise((resolve) => {
        w.deadline = deadline_us;
        w.wake = resolve;
      });
      w.deadline = Infinity;
    });
  },
});
