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

  // Runs `start()`'s work while recording the longest gap between animation frames (and when
  // each gap over 50 ms began) and the round trips of the probe command.
  async function measureWhile(start, probe, probePayload, group) {
    let finished = false;
    let maxGap = 0;
    let frames = 0;
    let last = performance.now();
    const began = last;
    const longGaps = [];
    function onFrame() {
      const now = performance.now();
      maxGap = Math.max(maxGap, now - last);
      if (now - last > 50) longGaps.push([Math.round(last - began), Math.round(now - last)]);
      last = now;
      ++frames;
      if (!finished) requestAnimationFrame(onFrame);
    }
    requestAnimationFrame(onFrame);
    const over = start().then((answer) => {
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
    return { maxGap, longGaps, frames, ms: performance.now() - began, rtt, answer };
  }

  function settled(promise) {
    return promise.then(
      (value) => ({ ok: true, value }),
      (error) => ({ ok: false, error: String(error) }),
    );
  }

  // Runs `cmd` (or waits `idleMs` when there is none) under the probes.
  function underLoad(cmd, payload, idleMs, probe, probePayload, group) {
    const start = () =>
      cmd
        ? settled(call(cmd, payload))
        : new Promise((resolve) => setTimeout(() => resolve({ ok: true }), idleMs));
    return measureWhile(start, probe, probePayload, group);
  }

  // Everything at once, under the probes: a long body read through the relay, the backend's
  // event socket pushing as fast as it does, and `cmd` (pip) streaming its lines; each event
  // is decoded, as the page's live views do. With `engineFetch` (the floor window) the body is
  // read by the engine's own fetch, and there may be no `cmd`.
  async function flood(streamUrl, socketUrl, cmd, payload, probe, probePayload, group, engineFetch) {
    let events = 0;
    const socket = new WebSocket(socketUrl);
    socket.onmessage = (message) => {
      JSON.parse(message.data);
      ++events;
    };
    await new Promise((resolve, reject) => {
      socket.onopen = resolve;
      socket.onerror = () => reject(new Error(`event socket ${socketUrl} failed`));
    });
    const fetchFn = engineFetch ? nativeFetch : (u) => window.fetch(u);
    const start = () =>
      Promise.all([
        settled(readBody(fetchFn, streamUrl)),
        settled(cmd ? call(cmd, payload) : Promise.resolve(null)),
      ]);
    const out = await measureWhile(start, probe, probePayload, group);
    socket.close();
    const [read, answer] = out.answer;
    return { ...out, read, answer, events, eventsPerSecond: (events * 1000) / out.ms };
  }

  window.__zvBench = {
    call,
    roundTrips,
    relayRead: (url) => readBody((u) => window.fetch(u), url),
    nativeRead: (url) => readBody(nativeFetch, url),
    underLoad,
    flood,
  };
})();
