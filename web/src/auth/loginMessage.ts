// Which message the login card shows for a failed sign-in.
import { isTimeout } from "../platform";

export function loginErrorKey(error: string, mobile: boolean): { key: string } | { text: string } {
  const lower = error.toLowerCase();
  if (lower.includes("too many")) return { key: "login.tooManyAttempts" };
  if (lower.includes("invalid password")) return { key: "login.invalidPassword" };
  if (isTimeout(error)) return { key: "login.timeout" };
  if (["failed to fetch", "networkerror", "fetch failed", "network", "load failed"].some((s) => lower.includes(s))) {
    return { key: mobile ? "login.networkErrorMobile" : "login.networkError" };
  }
  return error ? { text: error } : { key: "login.failed" };
}
