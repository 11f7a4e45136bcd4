import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { APP_READY_EVENT, BOOT_CARD_TIMEOUT_MS, removeBootCardAfterRender, wireBootCard } from "./bootCard";

function addBootCard(): void {
  document.body.innerHTML = `
    <div id="boot" aria-hidden="true">
      <button id="bootClose">关闭</button><button id="bootReload">刷新</button>
    </div>
    <div id="root"></div>`;
}

const bootCard = () => document.getElementById("boot");

describe("boot card removal", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    addBootCard();
  });
  afterEach(() => vi.useRealTimers());

  it("goes on the application's ready event, before the time-out", () => {
    wireBootCard();
    vi.advanceTimersByTime(1000);
    expect(bootCard()).not.toBeNull();
    window.dispatchEvent(new Event(APP_READY_EVENT));
    expect(bootCard()).toBeNull();
  });

  it("goes 8 s after boot when nothing was rendered", () => {
    wireBootCard();
    vi.advanceTimersByTime(BOOT_CARD_TIMEOUT_MS - 1);
    expect(bootCard()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(bootCard()).toBeNull();
  });

  it("goes on the first animation frame after the render call even when the app mounts later", () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    wireBootCard();
    removeBootCardAfterRender();
    expect(bootCard()).not.toBeNull();
    frames.forEach((frame) => frame(0));
    expect(bootCard()).toBeNull();
  });

  it("closes on its close button and reloads on its reload button", () => {
    const reload = vi.fn();
    vi.spyOn(window, "location", "get").mockReturnValue({ ...window.location, reload });
    wireBootCard();
    document.getElementById("bootReload")!.click();
    expect(reload).toHaveBeenCalledTimes(1);
    document.getElementById("bootClose")!.click();
    expect(bootCard()).toBeNull();
  });
});
