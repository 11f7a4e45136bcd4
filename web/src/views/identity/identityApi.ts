// The backend calls of the identity view.
import { apiFetch } from "../../platform";

type Answer = Record<string, unknown>;

const COMPILE_TIMEOUT_MS = 60_000;

async function call(url: string, init: RequestInit = {}): Promise<Answer> {
  const body = (await (await apiFetch(url, init)).json().catch(() => ({}))) as unknown;
  return typeof body === "object" && body !== null ? (body as Answer) : {};
}

const jsonInit = (method: string, body: unknown): RequestInit => ({
  method,
  headers: { "Content-Type": "application/json" },
  body: JSON.stringify(body),
});

export const identityApi = (base: string) => ({
  list: () => call(`${base}/api/identity/files`),
  read: async (name: string) => {
    const content = (await call(`${base}/api/identity/file?name=${encodeURIComponent(name)}`)).content;
    return typeof content === "string" ? content : "";
  },
  validate: async (name: string, content: string) => {
    const answer = await call(`${base}/api/identity/validate`, jsonInit("POST", { name, content }));
    const texts = (value: unknown) => (Array.isArray(value) ? value.map(String) : []);
    return { errors: texts(answer.errors), warnings: texts(answer.warnings) };
  },
  save: async (name: string, content: string) =>
    (await call(`${base}/api/identity/file`, jsonInit("PUT", { name, content, force: true }))).saved === true,
  reload: () => call(`${base}/api/identity/reload`, { method: "POST" }),
  compile: async (mode: "llm" | "rules") => {
    const answer = await call(`${base}/api/identity/compile?mode=${mode}`, {
      method: "POST",
      signal: AbortSignal.timeout(COMPILE_TIMEOUT_MS),
    });
    return String(answer.mode_used ?? "");
  },
});
