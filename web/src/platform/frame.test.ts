import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../test/fakeShell";

describe("framedAddress", () => {
  let shell: FakeShell | null = null;
  afterEach(() => shell?.uninstall());

  it("in the desktop shell goes through the shell's frame document, address and title whole", async () => {
    vi.resetModules();
    shell = installFakeShell(() => null);
    const { framedAddress } = await import("./frame");
    const framed = new URL(framedAddress("http://127.0.0.1:18931/user-docs/?a=1&b=2", "Docs & more"), "app://localhost/");
    expect(framed.pathname).toBe("/__shell/frame");
    expect(framed.searchParams.get("src")).toBe("http://127.0.0.1:18931/user-docs/?a=1&b=2");
    expect(framed.searchParams.get("title")).toBe("Docs & more");
  });

  it("in a browser is the address itself", async () => {
    vi.resetModules();
    shell = null;
    const { framedAddress } = await import("./frame");
    expect(framedAddress("https://docs.example.org/user-docs/", "Docs")).toBe("https://docs.example.org/user-docs/");
  });
});
