import { describe, expect, it } from "vitest";
import { http, HttpResponse } from "msw";
import { serveDuringTests } from "../test/serveDuringTests";
import { postJson } from "./startSetupRun";

const LOCAL = "http://127.0.0.1:18900";
let answer: () => Response = () => HttpResponse.json({ status: "ok" });
serveDuringTests(http.post(`${LOCAL}/api/config/save-endpoint`, () => answer()));

describe("the setup run's backend posts", () => {
  it.each<[string, () => Response]>([
    ["an HTML page", () => new HttpResponse("<html>portal</html>", { headers: { "Content-Type": "text/html" } })],
    ["an empty body", () => new HttpResponse("")],
    ["cut-off JSON", () => new HttpResponse('{"status": "o')],
  ])("fail on %s instead of reading it as an empty success", async (_name, body) => {
    answer = body;
    await expect(postJson(`${LOCAL}/api/config/save-endpoint`, {})).rejects.toThrow(/Unexpected answer from \/api\/config\/save-endpoint/);
  });

  it("give the JSON answer otherwise", async () => {
    answer = () => HttpResponse.json({ status: "conflict", error: "name taken" });
    await expect(postJson(`${LOCAL}/api/config/save-endpoint`, {})).resolves.toEqual({ status: "conflict", error: "name taken" });
  });
});
