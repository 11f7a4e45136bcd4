// An msw server for the tests of one file: listening from the first test to the
// last, refusing requests no handler answers.
import { afterAll, beforeAll } from "vitest";
import type { RequestHandler } from "msw";
import { setupServer } from "msw/node";

export function serveDuringTests(...handlers: RequestHandler[]) {
  const server = setupServer(...handlers);
  beforeAll(() => server.listen({ onUnhandledRequest: "error" }));
  afterAll(() => server.close());
  return server;
}
