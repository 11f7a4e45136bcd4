// For tests: a stand-in for the editor's own socket, which the test feeds with events.
import { act } from "@testing-library/react";

export class FakeSocket {
  static last: FakeSocket | null = null;
  url: string;
  closed = false;
  onmessage: ((event: { data: string }) => void) | null = null;
  constructor(url: string) {
    this.url = url;
    FakeSocket.last = this;
  }
  close() {
    this.closed = true;
  }
  feed(event: string, data: Record<string, unknown>) {
    act(() => this.onmessage?.({ data: JSON.stringify({ event, data }) }));
  }
}
