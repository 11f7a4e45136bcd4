import { describe, expect, it } from "vitest";
import { AnswerOrder, type ReadTicket } from "./answerOrder";

/** A step of the script: a read begins, its answer lands (or not), it ends, or every read out is dropped. */
type Step = ["begin" | "land" | "end", string] | ["drop all"] | ["changed"];

interface OrderRow {
  name: string;
  steps: Step[];
  /** Whether each landing answer may be shown, in the order they land. */
  shown: boolean[];
  /** Whether a read is still out once the script ran. */
  busy: boolean;
  /** The reads whose requests were aborted. */
  aborted?: string[];
}

const ROWS: OrderRow[] = [
  {
    name: "shows each answer of reads that do not overlap",
    steps: [["begin", "a"], ["land", "a"], ["end", "a"], ["begin", "b"], ["land", "b"], ["end", "b"]],
    shown: [true, true],
    busy: false,
  },
  {
    name: "drops an older answer that lands after a newer one was shown",
    steps: [["begin", "a"], ["begin", "b"], ["land", "b"], ["land", "a"], ["end", "a"], ["end", "b"]],
    shown: [true, false],
    busy: false,
  },
  {
    name: "shows an older answer while a newer read is still out, and the newer one after it",
    steps: [["begin", "a"], ["begin", "b"], ["land", "a"], ["end", "a"], ["land", "b"]],
    shown: [true, true],
    busy: true,
  },
  {
    name: "never shows the answers of reads that were dropped, and aborts their requests",
    steps: [["begin", "a"], ["begin", "b"], ["drop all"], ["land", "b"], ["land", "a"]],
    shown: [false, false],
    busy: false,
    aborted: ["a", "b"],
  },
  {
    name: "shows a read begun after the others were dropped",
    steps: [["begin", "a"], ["drop all"], ["begin", "b"], ["land", "b"], ["end", "b"]],
    shown: [true],
    busy: false,
    aborted: ["a"],
  },
  {
    name: "drops the answers of reads asked before a change the user made, and shows one asked after it",
    steps: [["begin", "a"], ["begin", "b"], ["land", "a"], ["changed"], ["land", "b"], ["begin", "c"], ["land", "c"], ["end", "a"], ["end", "b"], ["end", "c"]],
    shown: [true, false, true],
    busy: false,
  },
  {
    name: "shows a read asked after a change though none was out before it",
    steps: [["changed"], ["begin", "a"], ["land", "a"], ["changed"], ["changed"], ["begin", "b"], ["land", "b"], ["end", "a"], ["end", "b"]],
    shown: [true, true],
    busy: false,
  },
];

describe("the order of answers", () => {
  it.each(ROWS)("$name", (row) => {
    const order = new AnswerOrder();
    const tickets = new Map<string, ReadTicket>();
    const shown: boolean[] = [];
    for (const step of row.steps) {
      if (step[0] === "drop all") order.dropAll();
      else if (step[0] === "changed") order.changed();
      else if (step[0] === "begin") tickets.set(step[1], order.begin());
      else if (step[0] === "land") shown.push(tickets.get(step[1])!.land());
      else tickets.get(step[1])!.end();
    }
    expect(shown).toEqual(row.shown);
    expect(order.busy).toBe(row.busy);
    expect([...tickets].filter(([, ticket]) => ticket.signal.aborted).map(([name]) => name)).toEqual(row.aborted ?? []);
  });
});
