// Measurements that run inside a window's page, installed by bench/in_window.py through WebDriver.
// They talk to the shell the way the page's invoke does (a post to the "zv" message handler, the
// answer through window.__ZV_SHELL__.resolve), with their own call and channel numbers, so the
// same code runs in the program's window and in the floor window (bench/floor_window.c).
(function () {
  if (window.__zvBench) return;
  const shell = window.__ZV_SHELL__;
  const handler = window.webkit.messageHandlers.zv;
  const pending = new Map();
  const channels = new Map();
  // Far above the numbers the page's own calls and channels use.
  let nextId = 1000000000;
  let nextChannel = 1000000;
  const pageResolve = shell.resolve;
  const pageChannel = shell.channel;
  shell.resolve = function (id, ok, value) {
    const call = pending.get(id);
    if (!call) return pageResolve && pageResolve.apply(this, arguments);
    pending.delete(id);
    if (ok) call.resolve(value);
    else call.reject(value);
  };
  shell.channel = function (id, message) {
    const deliver = channels.get(id);
    if (!deliver) return pageChannel && pageChannel.apply(this, arguments);
    deliver(message);
  };

  // As the page's invoke: the payload goes through a JSON round trip, the answer is a promise.
  function call(cmd, payload) {
    const wire = JSON.parse(JSON.stringify(payload || {}));
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      handler.postMessage({ id, cmd, payload: wire });
    });
  }

  // The page's clock ticks in whole milliseconds, so calls are timed in groups of `group`
  // back-to-back calls; each sample is the mean round trip of one group.
  async function roundTrips(cmd, payload, calls, group) {
    const samples = [];
    for (let done = 0; done < calls; done += group) {
      const start = performance.now();
      for (let k = 0; k < group; ++k) await call(cmd, payload);
      samples.push((performance.now() - start) / group);
    }
    return samples;
  }

  // Reads a streamed text body piece by piece, as a page reading a long answer does.
  async function readBody(fetchFn, url) {
    const start = performance.now();
    const response = await fetchFn(url);
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    let chars = 0;
    let pieces = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chars += decoder.decode(value, { stream: true }).length;
      ++pieces;
    }
    chars += decoder.decode().length;
    return { chars, pieces, ms: performance.now() - start };
  }

  // The page's own fetch goes through the relay for loopback URLs; an empty frame of the same
  // origin still has the engine's fetch.
  let frame = null;
  function nativeFetch(url) {
    if (!frame) {
      frame = document.createElement("iframe");
      // Rendered (if invisibly): a frame that is not displayed has its work throttled.
      frame.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;border:0;opacity:0";
      document.body.appendChild(frame);
    }
    return frame.contentWindow.fetch.call(window, url);
  }

  // Runs `cmd` (or waits `idleMs` when there is none) while recording the longest gap between
  // animation frames (and when each gap over 50 ms began) and the round trips of the probe
  // command.
  async function underLoad(cmd, payload, idleMs, probe, probePayload, group) {
    let finished = false;
    let maxGap = 0;
    let frames = 0;
    let last = performance.now();
    const start = last;
    const longGaps = [];
    function onFrame() {
      const now = performance.now();
      maxGap = Math.max(maxGap, now - last);
      if (now - last > 50) longGaps.push([Math.round(last - start), Math.round(now - last)]);
      last = now;
      ++frames;
      if (!finished) requestAnimationFrame(onFrame);
    }
    requestAnimationFrame(onFrame);
    const work = cmd
      ? call(cmd, payload).then(
          (value) => ({ ok: true, value }),
          (error) => ({ ok: false, error: String(error) }),
        )
      : new Promise((resolve) => setTimeout(() => resolve({ ok: true }), idleMs));
    const over = work.then((answer) => {
      finished = true;
      return answer;
    });
    const rtt = [];
    while (!finished) {
      const t = performance.now();
      for (let k = 0; k < group; ++k) await call(probe, probePayload);
      rtt.push((performance.now() - t) / group);
    }
    const answer = await over;
    return { maxGap, longGaps, frames, ms: performance.now() - start, rtt, answer };
  }

  window.__zvBench = {
    call,
    roundTrips,
    relayRead: (url) => readBody((u) => window.fetch(u), url),
    nativeRead: (url) => readBody(nativeFetch, url),
    underLoad,
  };
})();
