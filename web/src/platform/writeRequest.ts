// How a write to the backend is put into a request: the method, and a body sent as JSON or, for
// a file upload, as the form it is. The page's backend writes and the platform's own (sign-in,
// log upload) build their requests here.

export type WriteMethod = "POST" | "PUT" | "PATCH" | "DELETE";

export interface Write {
  /** POST unless named. */
  method?: WriteMethod;
  /** Sent as JSON; a form (a file upload) goes as it is; nothing is sent without one. */
  body?: unknown;
  /** Ends the request sooner; without one the request has the common time limit. */
  signal?: AbortSignal;
}

export function writeRequest({ method = "POST", body, signal }: Write): RequestInit {
  const init: RequestInit = { method, signal };
  if (body instanceof FormData) init.body = body;
  else if (body !== undefined) {
    init.headers = { "Content-Type": "application/json" };
    init.body = JSON.stringify(body);
  }
  return init;
}
