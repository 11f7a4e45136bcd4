// Reads of one thing that may overlap (a poll and a Refresh, a late answer of the server
// the page left): each read carries its own ticket, and its answer counts only when no newer
// read has landed meanwhile. A newer read that is still out never holds an older answer back.
// A change the user made counts as newer than every read asked before it: their answers show
// what was held before the change.

export interface ReadTicket {
  /** Aborted when the read is dropped (a cleanup, another query or server). */
  signal: AbortSignal;
  /** Whether this read's answer may be shown; when it may, it becomes the newest shown. */
  land(): boolean;
  /** The read ended, whatever became of its answer. */
  end(): void;
}

export class AnswerOrder {
  private started = 0;
  private shown = 0;
  private readonly out = new Set<AbortController>();

  begin(): ReadTicket {
    const number = ++this.started;
    const controller = new AbortController();
    this.out.add(controller);
    return {
      signal: controller.signal,
      land: () => {
        if (controller.signal.aborted || number < this.shown) return false;
        this.shown = number;
        return true;
      },
      end: () => void this.out.delete(controller),
    };
  }

  /**
   * The user changed the thing read (a switch's write went through, a local change is shown):
   * the answers of the reads already asked are older than that and are not shown.
   */
  changed(): void {
    this.shown = this.started + 1;
  }

  /** A read is out. */
  get busy(): boolean {
    return this.out.size > 0;
  }

  /** Drops every read still out and aborts its request; their answers are never shown. */
  dropAll(): void {
    for (const controller of this.out) controller.abort();
    this.out.clear();
  }
}
