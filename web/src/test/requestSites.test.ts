// The write count reaches a write however it is written: each made-up source below, put beside the
// page's own transports, is counted as the write it sends or refused as one that cannot be placed,
// never passed over.
import { beforeAll, describe, expect, it } from "vitest";
import { writeSites, type Unfollowed, type WriteSite } from "./requestSites";
import { sourceGraph } from "./sourceGraph";
import { sourceFiles } from "./sourceFiles";

type Outcome = { counts: string } | { refuses: RegExp } | { sendsNoWrite: true };

const SOURCES: { way: string; source: string; outcome: Outcome }[] = [
  {
    way: "a method under a quoted key",
    source: `import { apiFetch } from "../../platform";
export const drop = () => apiFetch("/api/made/item", { "method": "DELETE" });`,
    outcome: { counts: "DELETE /api/made/item" },
  },
  {
    way: "a method under a computed key that names it",
    source: `export const change = () => fetch("/api/made/item", { ["method"]: "PATCH" });`,
    outcome: { counts: "PATCH /api/made/item" },
  },
  {
    way: "a Request made with a method, sent by fetch",
    source: `export const post = (base: string) => fetch(new Request(\`\${base}/api/made/request\`, { method: "POST" }));`,
    outcome: { counts: "POST /api/made/request" },
  },
  {
    way: "a Request held in a const, sent later",
    source: `const request = new Request("/api/made/held", { method: "PUT", body: "{}" });
export const put = () => fetch(request);`,
    outcome: { counts: "PUT /api/made/held" },
  },
  {
    way: "window.fetch bound, then a POST",
    source: `const send = window.fetch.bind(window);
export const post = () => send("/api/made/bound", { method: "POST" });`,
    outcome: { counts: "POST /api/made/bound" },
  },
  {
    way: "globalThis.fetch bound and called at once",
    source: `export const post = () => globalThis.fetch.bind(globalThis)("/api/made/bound-now", { method: "POST" });`,
    outcome: { counts: "POST /api/made/bound-now" },
  },
  {
    way: "fetch.call",
    source: `export const post = () => fetch.call(window, "/api/made/called", { method: "POST" });`,
    outcome: { counts: "POST /api/made/called" },
  },
  {
    way: "fetch.apply with its arguments in a list",
    source: `export const drop = () => window.fetch.apply(window, ["/api/made/applied", { method: "DELETE" }]);`,
    outcome: { counts: "DELETE /api/made/applied" },
  },
  {
    way: "Reflect.apply of fetch",
    source: `export const post = () => Reflect.apply(fetch, window, ["/api/made/reflected", { method: "POST" }]);`,
    outcome: { counts: "POST /api/made/reflected" },
  },
  {
    way: "window[\"fetch\"]",
    source: `export const post = () => window["fetch"]("/api/made/indexed", { method: "POST" });`,
    outcome: { counts: "POST /api/made/indexed" },
  },
  {
    way: "an XMLHttpRequest opened with a method in small letters",
    source: `export function post(body: string) {
  const request = new XMLHttpRequest();
  request.open("post", "/api/made/xhr");
  request.send(body);
}`,
    outcome: { counts: "POST /api/made/xhr" },
  },
  {
    way: "a wrapper whose method is its parameter, over an XMLHttpRequest",
    source: `function send(method: string, path: string) {
  const request = new XMLHttpRequest();
  request.open(method, path);
  request.send();
}
export const drop = () => send("DELETE", "/api/made/xhr-wrapped");`,
    outcome: { counts: "DELETE /api/made/xhr-wrapped" },
  },
  {
    way: "the shell's relay command with POST, by the page's invoke",
    source: `import { invoke } from "../../platform";
export const relay = () => invoke("http_proxy_request", { url: "https://example.test/api/made/relay", method: "POST", headers: null, body: "{}" });`,
    outcome: { counts: "POST /api/made/relay" },
  },
  {
    way: "the shell's streamed relay with PATCH, by an invoke handed in",
    source: `type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;
export const relay = (run: Invoke) => run("backend_fetch", { url: "http://127.0.0.1:18900/api/made/handed", method: "PATCH", onEvent: null });`,
    outcome: { counts: "PATCH /api/made/handed" },
  },
  {
    way: "the relay command named by a const, through a wrapper of invoke",
    source: `import { invoke } from "../../platform";
const RELAY = "http_proxy_request";
const call = (command: string, args: Record<string, unknown>) => invoke(command, args);
export const relay = () => call(RELAY, { url: "https://example.test/api/made/wrapped-relay", method: "PUT" });`,
    outcome: { counts: "PUT /api/made/wrapped-relay" },
  },
  {
    way: "a beacon",
    source: `export const tell = () => navigator.sendBeacon("/api/made/beacon", "{}");`,
    outcome: { counts: "POST /api/made/beacon" },
  },
  {
    way: "a form that posts",
    source: `export const Form = () => <form method="post" action="/api/made/form"><button type="submit">Send</button></form>;`,
    outcome: { counts: "POST /api/made/form" },
  },
  {
    way: "a method that a destructured parameter's default gives",
    source: `import { sendWrite } from "../../api/backendWrite";
function save({ path, method = "PUT" }: { path: string; method?: "PUT" | "PATCH" }) {
  return sendWrite(path, { method, body: {} });
}
export const saveItem = () => save({ path: "/api/made/defaulted" });`,
    outcome: { counts: "PUT /api/made/defaulted" },
  },
  {
    way: "a helper that posts a Request to the address it is handed, called nowhere",
    source: `export function post(url: string, body: string) {
  return fetch(new Request(url, { method: "POST", body }));
}`,
    outcome: { refuses: /no call the analysis sees reaches/ },
  },
  {
    way: "options set after they were made",
    source: `export function post() {
  const init: RequestInit = {};
  init.method = "POST";
  return fetch("/api/made/mutated", init);
}`,
    outcome: { refuses: /method cannot be told/ },
  },
  {
    way: "options in a variable that changes",
    source: `export function send(remove: boolean) {
  let init: RequestInit = { method: "GET" };
  if (remove) init = { method: "DELETE" };
  return fetch("/api/made/changed", init);
}`,
    outcome: { refuses: /method cannot be told/ },
  },
  {
    way: "a method a callback is handed",
    source: `export const sendAll = () => ["POST", "PUT"].map((method) => fetch("/api/made/each", { method }));`,
    outcome: { refuses: /method cannot be told/ },
  },
  {
    way: "a method under a key computed at run time",
    source: `const key = String(Date.now() > 0 ? "method" : "");
export const send = () => fetch("/api/made/computed", { [key]: "POST" });`,
    outcome: { refuses: /method cannot be told/ },
  },
  {
    way: "arguments spread into fetch",
    source: `export const send = (args: [string, RequestInit]) => fetch(...args);`,
    outcome: { refuses: /cannot be told/ },
  },
  {
    way: "fetch.apply with arguments that cannot be told",
    source: `export const send = (args: [string, RequestInit]) => fetch.apply(window, args);`,
    outcome: { refuses: /arguments that cannot be told/ },
  },
  {
    way: "fetch handed on as a value",
    source: `export const transport = { send: fetch };`,
    outcome: { refuses: /sender fetch handed on/ },
  },
  {
    way: "fetch bound with an argument of its own",
    source: `export const post = window.fetch.bind(window, "/api/made/partial");`,
    outcome: { refuses: /sender fetch handed on/ },
  },
  {
    way: "fetch taken out of window by a pattern",
    source: `const { fetch: send } = window;
export const post = () => send("/api/made/taken", { method: "POST" });`,
    outcome: { refuses: /taken out of the page's globals/ },
  },
  {
    way: "an XMLHttpRequest handed on",
    source: `declare function use(request: XMLHttpRequest): void;
export function start() {
  const request = new XMLHttpRequest();
  use(request);
}`,
    outcome: { refuses: /XMLHttpRequest handed on/ },
  },
  {
    way: "an XMLHttpRequest held in no variable",
    source: `export const holder: { request?: XMLHttpRequest } = {};
export const start = () => (holder.request = new XMLHttpRequest());`,
    outcome: { refuses: /XMLHttpRequest not held/ },
  },
  {
    way: "a shell command that cannot be told, by the page's invoke",
    source: `import { invoke } from "../../platform";
export const run = (commands: string[]) => invoke(commands[0], { url: "https://example.test/api/made/any", method: "POST" });`,
    outcome: { refuses: /shell command that cannot be told/ },
  },
  {
    way: "the page's fetch replaced by a value of no function",
    source: `declare const other: typeof fetch;
export const swap = () => (window.fetch = other);`,
    outcome: { refuses: /fetch replaced/ },
  },
  {
    way: "a relay command posted to the shell's message handler by hand",
    source: `export const relay = (handler: { postMessage(message: unknown): void }) =>
  handler.postMessage({ id: 1, cmd: "http_proxy_request", payload: { url: "https://example.test/api/made/posted", method: "POST" } });`,
    outcome: { refuses: /relay command named where/ },
  },
  {
    way: "a form the DOM makes",
    source: `export function post() {
  const form = document.createElement("form");
  form.method = "post";
  form.action = "/api/made/dom-form";
  document.body.append(form);
  form.submit();
}`,
    outcome: { refuses: /form made by the DOM/ },
  },
  {
    way: "a read by fetch, by a Request and by the relay",
    source: `import { invoke } from "../../platform";
export const read = () => fetch(new Request("/api/made/read"));
export const relayRead = () => invoke("http_proxy_request", { url: "https://example.test/api/made/read" });
export const other = () => invoke("get_platform_info", { method: "POST" });`,
    outcome: { sendsNoWrite: true },
  },
];

describe("the write count", () => {
  let sites: WriteSite[];
  let unfollowed: Unfollowed[];
  // the page's transports, and each made-up source as a file of its own beside them
  beforeAll(() => {
    const files = [
      ...sourceFiles().filter(({ file }) => file.startsWith("platform/") || file.startsWith("api/")),
      ...SOURCES.map(({ source }, index) => ({ file: `views/made/source${index}.tsx`, text: source })),
    ];
    ({ sites, unfollowed } = writeSites(sourceGraph(files)));
  });

  it.each(SOURCES.map((entry, index) => ({ ...entry, file: `views/made/source${index}.tsx` })))("$way: $outcome", ({ file, outcome }) => {
    const counted = sites.filter((site) => site.file === file).map((site) => `${site.method} ${site.path}`);
    const refused = unfollowed.filter((entry) => entry.file === file).map((entry) => entry.why);
    if ("counts" in outcome) expect({ counted, refused }).toEqual({ counted: [outcome.counts], refused: [] });
    else if ("refuses" in outcome) expect(refused.some((why) => outcome.refuses.test(why)), `refused: ${refused.join("; ")}; counted: ${counted.join("; ")}`).toBe(true);
    else expect({ counted, refused }).toEqual({ counted: [], refused: [] });
  });

  it("finds nothing of the made-up sources in the page's own files", () => {
    expect(unfollowed.filter((entry) => !entry.file.startsWith("views/made/"))).toEqual([]);
  });
});
