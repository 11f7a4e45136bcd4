// End-to-end test of the browser build in Debian's Chromium, served under /web/
// by the fake backend. Run after `vite build`: node --test e2e/
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, "..", "dist");
const artifacts = join(here, "artifacts");
const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

let backend;
let browser;
let origin;

function startBackend() {
  return new Promise((resolve, reject) => {
    const child = spawn("python3", [join(here, "fake_backend.py"), "--dist", dist, "--port", "0"], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`fake backend exited with ${code}`)));
    child.stdout.setEncoding("utf8");
    child.stdout.once("data", (text) => {
      const match = /PORT (\d+)/.exec(text);
      if (match) resolve({ child, port: Number(match[1]) });
      else reject(new Error(`unexpected backend output: ${text}`));
    });
  });
}

// Waits are for events only; their one limit is generous, so a busy machine makes the run slower, never wrong.
const WAIT_LIMIT_MS = 120_000;

// Polls `condition` until it returns a truthy value, and returns that value; past the limit the
// test fails (saying what it waited for) instead of hanging.
async function until(condition) {
  const deadline = Date.now() + WAIT_LIMIT_MS;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`gave up after ${WAIT_LIMIT_MS} ms waiting for ${condition}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const isLoopback = (url) => /^(https?|wss?):\/\/(127\.0\.0\.1|localhost)(:\d+)?\//.test(url);

async function openPage(path, contextOptions = {}) {
  const context = await browser.newContext({ locale: "zh-CN", ...contextOptions });
  context.setDefaultTimeout(WAIT_LIMIT_MS);
  // Only the fake backend is reachable; outside addresses (the web-font service) are refused in the browser.
  await context.route("**/*", (route) => (isLoopback(route.request().url()) ? route.continue() : route.abort()));
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(`${origin}${path}`);
  return { context, page, errors };
}

async function backendLogLines() {
  const response = await fetch(`${origin}/test/logs`);
  return (await response.json()).lines;
}

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  const started = await startBackend();
  backend = started.child;
  origin = `http://127.0.0.1:${started.port}`;
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });
});

after(async () => {
  await browser?.close();
  backend?.removeAllListeners("exit");
  backend?.kill();
});

describe("browser build under /web/", () => {
  it("boots: the boot card goes, the app shows in Chinese, the theme follows the system", async () => {
    const { context, page, errors } = await openPage("/web/", { colorScheme: "dark" });
    await page.getByText("桌面终端").waitFor();
    await page.locator("#boot").waitFor({ state: "detached" });
    assert.equal(await page.getAttribute("html", "data-theme"), "dark");
    await page.locator('[data-testid="chat-view"], [data-testid="chat-offline"]').first().waitFor();
    await page.screenshot({ path: join(artifacts, "web-home.png") });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("keeps a stored light preference and falls back to Chinese for a French browser", async () => {
    const { context, page } = await openPage("/web/", { colorScheme: "dark", locale: "fr-FR" });
    await page.evaluate(() => localStorage.setItem("zelmorvin-theme-pref", "light"));
    await page.reload();
    await page.getByText("桌面终端").waitFor();
    assert.equal(await page.getAttribute("html", "data-theme"), "light");
    await context.close();
  });

  it("uploads log lines to the backend at once when an error is logged", async () => {
    const { context, page } = await openPage("/web/", { locale: "en-US" });
    await page.getByText("Desktop Terminal").waitFor();
    await page.evaluate(() => setTimeout(() => Promise.reject(new Error("e2e boom"))));
    const lines = await until(async () => {
      const uploaded = await backendLogLines();
      return uploaded.some((line) => line.includes("e2e boom")) && uploaded;
    });
    assert.ok(lines.some((line) => /\[ERROR\] \[Global\] Unhandled promise rejection: e2e boom/.test(line)), lines.join("\n"));
    assert.ok(lines.some((line) => /\[INFO \] \[Boot\] Application starting/.test(line)), lines.join("\n"));
    await context.close();
  });

  it("replaces the browser's context menu with edit actions on a text field", async () => {
    const { context, page } = await openPage("/web/");
    await page.getByText("桌面终端").waitFor();
    await page.evaluate(() => {
      const input = document.createElement("input");
      input.id = "e2e-field";
      input.value = "hello";
      // fixed in view: focusing a field below the fold scrolls, and any scroll closes the menu
      input.style.cssText = "position:fixed;top:10px;left:10px;z-index:10";
      document.body.appendChild(input);
    });
    await page.click("#e2e-field", { button: "right" });
    const items = await page.locator(".custom-ctx-menu [role=menuitem]").allTextContents();
    assert.deepEqual(items, ["剪切", "复制", "粘贴", "全选"]);
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".custom-ctx-menu").count(), 0);
    await context.close();
  });

  it("in a simulated desktop shell: shows the shell and relays loopback fetches", async () => {
    const context = await browser.newContext({ locale: "en-US" });
    context.setDefaultTimeout(WAIT_LIMIT_MS);
    await context.route("**/*", (route) => (isLoopback(route.request().url()) ? route.continue() : route.abort()));
    await context.addInitScript(() => {
      const shell = { version: "1.0.0", platform: "linux" };
      window.__ZV_SHELL__ = shell;
      const answer = (id, ok, value) => setTimeout(() => shell.resolve(id, ok, value));
      window.webkit = {
        messageHandlers: {
          zv: {
            postMessage({ id, cmd, payload }) {
              if (cmd === "get_platform_info") {
                return answer(id, true, { os: "linux", arch: "x86_64", homeDir: "/home/u", zelmorvinRootDir: "/home/u/.zv" });
              }
              if (cmd === "list_workspaces") return answer(id, true, [{ id: "w1", name: "Home", path: "/w1", isCurrent: true }]);
              if (cmd === "get_current_workspace_id") return answer(id, true, "w1");
              if (cmd === "is_first_run") return answer(id, true, false);
              if (cmd === "append_frontend_log") return answer(id, true, null);
              if (cmd === "backend_fetch") {
                const channel = Number(String(payload.onEvent).split(":")[1]);
                answer(id, true, { status: 200, headers: { "content-type": "application/json" } });
                setTimeout(() => {
                  shell.channel(channel, { event: "chunk", data: { text: '{"relayed":' } });
                  shell.channel(channel, { event: "chunk", data: { text: JSON.stringify(payload.url) + "}" } });
                  shell.channel(channel, { event: "done" });
                }, 10);
                return undefined;
              }
              return answer(id, false, `Command ${cmd} not found`);
            },
          },
        },
      };
    });
    const page = await context.newPage();
    await page.goto(`${origin}/web/`);
    await page.locator('[data-testid=content][data-view=status]').waitFor();
    // the top bar names the current workspace; its id is in the tooltip
    assert.match(await page.locator(".topbar-workspace").textContent(), /Home/);
    assert.match(await page.locator(".topbar-workspace").getAttribute("title"), /w1/);
    // the relay is installed from a lazily loaded chunk: wait until fetch is no longer the native one
    await page.waitForFunction(() => !String(window.fetch).includes("[native code]"));
    const relayed = await page.evaluate(async () => (await fetch("http://127.0.0.1:18900/api/health")).json());
    assert.deepEqual(relayed, { relayed: "http://127.0.0.1:18900/api/health" });
    await context.close();
  });

  it("routes by hash, navigates from the sidebar and opens the sidebar as an overlay on a narrow window", async () => {
    const { context, page, errors } = await openPage("/web/#/config/tools", { viewport: { width: 400, height: 800 } });
    await page.locator("[data-testid=content][data-view=wizard]").waitFor();
    await page.getByText("工具与技能").first().waitFor();
    await page.click(".topbar-menu-button");
    await page.locator(".sidebar.mobile-open").waitFor();
    await page.getByRole("button", { name: "状态" }).click();
    await page.locator("[data-testid=content][data-view=status]").waitFor();
    assert.equal(new URL(page.url()).hash, "#/status");
    assert.equal(await page.locator(".sidebar.mobile-open").count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("stands toasts in a strip the page leaves free: at 800 and 1100 px none lies over the switch just used, nor any control", async () => {
    // the window tours' layout check, run in this page
    const layoutCheck = readFileSync(join(here, "..", "..", "tests", "e2e", "window", "layout_problems.js"), "utf8");
    for (const width of [800, 1100]) {
      const { context, page, errors } = await openPage("/web/#/config/tools", { viewport: { width, height: 600 } });
      const mcp = page.locator("[data-testid=tools-step] [role=switch]").first();
      await mcp.waitFor();
      // the backend refuses the switch at length: each use is told in an error toast, three stacked
      for (const shown of [1, 2, 3]) {
        await until(() => mcp.isEnabled());
        await mcp.click();
        await until(async () => (await page.locator("[data-sonner-toast][data-mounted=true]", { hasText: "read-only" }).count()) >= shown);
      }
      // the page has laid itself out again around them: two frames on
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await page.screenshot({ path: join(artifacts, `web-toasts-${width}.png`) });
      const problems = await page.evaluate((source) => new Function(source)(), layoutCheck);
      assert.deepEqual(problems.filter((problem) => /toast/.test(problem)), [], `at ${width} px`);
      // the switch is where it was, and nothing lies over it
      const box = await mcp.boundingBox();
      const hit = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest("[role=switch]")?.outerHTML ?? null, {
        x: box.x + box.width / 2,
        y: box.y + box.height / 2,
      });
      assert.equal(hit, await mcp.evaluate((element) => element.outerHTML), `at ${width} px`);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  it("renders only the pet view at /pet", async () => {
    const { context, page } = await openPage("/pet");
    await page.getByTestId("pet-view").waitFor({ state: "attached" });
    // The pet's effects have run: the page has committed all it renders.
    await page.locator("style#pet-bg-fix").waitFor({ state: "attached" });
    await page.getByText("空闲打盹").waitFor();
    assert.equal(await page.getByText("桌面终端").count(), 0);
    assert.equal(await page.locator("[data-testid=content], .sidebar").count(), 0);
    await context.close();
  });
});
