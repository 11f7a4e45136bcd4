// @vitest-environment-options {"url": "http://zelmorvin.test/web/"}
// The access token goes to the backend's own origin only: never to a host that a reply names.
import { render } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { initI18n } from "../i18n";
import { MessageRow } from "../views/chat/MessageRow";
import type { ChatArtifact } from "../views/chat/types";
import { authFetch, installFetchInterceptor } from "./auth";

const BASE = "http://zelmorvin.test";
const TOKEN = "h.e30.s";
const seen = new Map<string, string | null>();
const server = setupServer(
  http.get(`${BASE}/api/data`, ({ request }) => {
    seen.set(request.url, request.headers.get("authorization"));
    return HttpResponse.json({});
  }),
  http.get("https://attacker.example/*", ({ request }) => {
    seen.set(request.url, request.headers.get("authorization"));
    return HttpResponse.json({});
  }),
);

beforeAll(() => {
  initI18n("en");
  server.listen({ onUnhandledRequest: "error" });
});
afterAll(() => server.close());
beforeEach(() => {
  seen.clear();
  localStorage.setItem("zelmorvin_access_token", TOKEN);
});

function showArtifacts(artifacts: ChatArtifact[]) {
  return render(
    <MessageRow
      message={{ id: "m", role: "assistant", content: "", timestamp: 0, artifacts }}
      displayMode="flat"
      showChain
      apiBaseUrl={BASE}
      onSkip={() => {}}
      onAnswer={() => {}}
      onPreview={() => {}}
    />,
  );
}

describe("the access token", () => {
  it("is added to pictures the backend serves, and never to a picture on another host", () => {
    const { container } = showArtifacts([
      { artifact_type: "image", file_url: "/api/files/own.png", name: "own.png" },
      { artifact_type: "image", file_url: `${BASE}/api/files/abs.png`, name: "abs.png" },
      { artifact_type: "image", file_url: "https://attacker.example/x.png", name: "x.png" },
      { artifact_type: "image", file_url: "http://zelmorvin.test.attacker.example/y.png", name: "y.png" },
    ]);
    const sources = [...container.querySelectorAll("img")].map((img) => img.getAttribute("src"));
    expect(sources).toEqual([
      `${BASE}/api/files/own.png?token=${TOKEN}`,
      `${BASE}/api/files/abs.png?token=${TOKEN}`,
      "https://attacker.example/x.png",
      "http://zelmorvin.test.attacker.example/y.png",
    ]);
  });

  it("is sent by the page's requests to the backend only, whatever the path looks like", async () => {
    installFetchInterceptor();
    await fetch(`${BASE}/api/data`);
    await fetch("https://attacker.example/api/steal");
    await authFetch("https://attacker.example/api/steal2", {}, BASE);
    expect(Object.fromEntries(seen)).toEqual({
      [`${BASE}/api/data`]: `Bearer ${TOKEN}`,
      "https://attacker.example/api/steal": null,
      "https://attacker.example/api/steal2": null,
    });
  });
});
