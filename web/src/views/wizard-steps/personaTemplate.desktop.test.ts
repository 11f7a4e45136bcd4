import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { installFakeShell, type FakeShell } from "../../test/fakeShell";

const BASE = "http://127.0.0.1:18900";
const server = setupServer(http.get(`${BASE}/api/identity/persona/template`, () => HttpResponse.text("# Persona template\n")));
beforeAll(() => server.listen({ onUnhandledRequest: "error" }));
afterAll(() => server.close());

let shell: FakeShell;
afterEach(() => shell.uninstall());

async function loadInDesktop(savePath: string | null) {
  vi.resetModules();
  shell = installFakeShell((cmd) => (cmd === "plugin:dialog|save" ? savePath : null));
  const { initI18n } = await import("../../i18n");
  const i18n = initI18n("en");
  const { downloadPersonaTemplate } = await import("./personaActions");
  return () => downloadPersonaTemplate(i18n.t, BASE);
}

const sent = () => shell.posted.map((message) => [message.cmd, message.payload]);

describe("persona template in the desktop shell", () => {
  it("writes the text file only to the path the save dialog returned", async () => {
    const download = await loadInDesktop("/home/u/Documents/mine.md");
    await download();
    expect(sent()).toEqual([
      [
        "plugin:dialog|save",
        { options: { title: "Save persona template", defaultPath: "persona_template.md", filters: [{ name: "Markdown", extensions: ["md"] }] } },
      ],
      ["plugin:fs|write_text_file", { path: "/home/u/Documents/mine.md", contents: "# Persona template\n" }],
    ]);
  });

  it("writes nothing when the dialog is cancelled", async () => {
    const download = await loadInDesktop(null);
    await download();
    expect(sent().map(([cmd]) => cmd)).toEqual(["plugin:dialog|save"]);
  });
});
