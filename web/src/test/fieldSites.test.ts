// The field count reaches a field however it is made: each made-up source below is counted with the
// fields the user could type into, or refused where what it makes cannot be told, never passed over.
import { beforeAll, describe, expect, it } from "vitest";
import { fieldSites } from "./fieldSites";
import { sourceGraph } from "./sourceGraph";

type Outcome = { fields: number } | { refuses: RegExp };

const SOURCES: { way: string; source: string; outcome: Outcome }[] = [
  { way: "a lowercase contenteditable attribute", source: `export const Note = () => <div contenteditable="true" />;`, outcome: { fields: 1 } },
  { way: "a bare contentEditable", source: `export const Note = () => <p contentEditable suppressContentEditableWarning />;`, outcome: { fields: 1 } },
  { way: "editing plain text only", source: `export const Note = () => <div contentEditable="plaintext-only" />;`, outcome: { fields: 1 } },
  { way: "props spread from an object written in place", source: `export const Note = () => <div {...{ contentEditable: true }} />;`, outcome: { fields: 1 } },
  {
    way: "props spread from a const, with a spread of their own",
    source: `const EDITING = { contentEditable: "true" } as const;
const PROPS = { role: "textbox", ...EDITING };
export const Note = () => <section {...PROPS} />;`,
    outcome: { fields: 1 },
  },
  {
    way: "the DOM property set through a ref",
    source: `import { useEffect, useRef } from "react";
export function Note() {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.contentEditable = "true";
  }, []);
  return <div ref={ref} />;
}`,
    outcome: { fields: 1 },
  },
  { way: "the attribute set on a DOM element", source: `export const edit = (host: HTMLElement) => host.setAttribute("contenteditable", "");`, outcome: { fields: 1 } },
  { way: "the document's design mode", source: `export const edit = () => { document.designMode = "on"; };`, outcome: { fields: 1 } },
  { way: "a textarea the DOM makes", source: `export const make = () => document.body.appendChild(document.createElement("textarea"));`, outcome: { fields: 1 } },
  {
    way: "an input the DOM makes, and one made a checkbox",
    source: `export function make() {
  const name = document.createElement("input");
  const agree = document.createElement("input");
  agree.type = "checkbox";
  document.body.append(name, agree);
}`,
    outcome: { fields: 1 },
  },
  {
    way: "a textarea React's createElement makes",
    source: `import { createElement } from "react";
export const Note = ({ value }: { value: string }) => createElement("textarea", { defaultValue: value });`,
    outcome: { fields: 1 },
  },
  {
    way: "an editable div React.createElement makes",
    source: `import * as React from "react";
export const Note = () => React.createElement("div", { contentEditable: true });`,
    outcome: { fields: 1 },
  },
  {
    way: "a textarea the DOM makes in the HTML namespace, in capitals",
    source: `export const make = () => document.createElementNS("http://www.w3.org/1999/xhtml", "TEXTAREA");`,
    outcome: { fields: 1 },
  },
  { way: "markup the document writes", source: `export const fill = () => document.write("<div contenteditable>note</div>");`, outcome: { fields: 1 } },
  { way: "markup that holds a textarea", source: `export const fill = (host: HTMLElement) => { host.innerHTML = "<label>Note <textarea></textarea></label>"; };`, outcome: { fields: 1 } },
  {
    way: "a component handing its props on to an element, made editable by its caller",
    source: `import type { HTMLAttributes } from "react";
function Box(props: HTMLAttributes<HTMLDivElement>) {
  return <div className="box" {...props} />;
}
export const Notes = () => (
  <>
    <Box contentEditable />
    <Box title="not editable" />
  </>
);`,
    outcome: { fields: 1 },
  },
  {
    way: "a field component that no element uses yet",
    source: `export function NoteField({ value, onChange }: { value: string; onChange: (next: string) => void }) {
  return <textarea value={value} onChange={(event) => onChange(event.target.value)} />;
}`,
    outcome: { fields: 1 },
  },
  {
    way: "a field component used twice",
    source: `function NoteField({ value }: { value: string }) {
  return <input defaultValue={value} />;
}
export const Notes = () => (
  <>
    <NoteField value="a" />
    <NoteField value="b" />
  </>
);`,
    outcome: { fields: 2 },
  },
  {
    way: "inputs and a textarea as they are written most often",
    source: `export const Form = () => (
  <>
    <input />
    <input type="password" />
    <input type="checkbox" />
    <textarea />
  </>
);`,
    outcome: { fields: 3 },
  },
  {
    way: "editing turned off in every spelling",
    source: `export const Notes = () => (
  <>
    <div contentEditable={false} />
    <div contenteditable="false" />
    <div {...{ contentEditable: "inherit" }} />
  </>
);`,
    outcome: { fields: 0 },
  },
  {
    way: "a selector that finds editable elements, and markup with none",
    source: `export const editing = (target: Element) => target.closest('[contenteditable]:not([contenteditable="false"])') !== null;
export const clear = (host: HTMLElement) => { host.innerHTML = ""; };`,
    outcome: { fields: 0 },
  },
  { way: "an element the DOM makes by a name that cannot be told", source: `export const make = (tag: string) => document.createElement(tag);`, outcome: { refuses: /name that cannot be told/ } },
  { way: "an attribute set by a name that cannot be told", source: `export const set = (host: HTMLElement, name: string) => host.setAttribute(name, "true");`, outcome: { refuses: /name that cannot be told/ } },
  { way: "markup that cannot be read", source: `export const fill = (host: HTMLElement, html: string) => { host.innerHTML = html; };`, outcome: { refuses: /markup/ } },
  { way: "markup added that cannot be read", source: `export const add = (host: HTMLElement, html: string) => host.insertAdjacentHTML("beforeend", html);`, outcome: { refuses: /markup/ } },
  { way: "markup made into a fragment that cannot be read", source: `export const parse = (range: Range, html: string) => range.createContextualFragment(html);`, outcome: { refuses: /markup/ } },
  {
    way: "props spread onto an element from a call",
    source: `declare function editing(): Record<string, unknown>;
export const Note = () => <div {...editing()} />;`,
    outcome: { refuses: /spread onto an element/ },
  },
  {
    way: "editable props handed on where they cannot be followed",
    source: `declare function apply(props: object): void;
export const start = () => apply({ contentEditable: "true" });`,
    outcome: { refuses: /handed on where they cannot be followed/ },
  },
  {
    way: "a component of another package made editable",
    source: `import { Slot } from "some-package";
export const Note = () => <Slot contentEditable />;`,
    outcome: { refuses: /component the analysis cannot see into/ },
  },
];

describe("the field count", () => {
  const file = (index: number) => `views/made/source${index}.tsx`;
  let found: ReturnType<typeof fieldSites>;
  beforeAll(() => {
    found = fieldSites(sourceGraph(SOURCES.map(({ source }, index) => ({ file: file(index), text: source }))));
  });

  it.each(SOURCES.map((entry, index) => ({ ...entry, file: file(index) })))("$way: $outcome", ({ file: made, outcome }) => {
    const fields = found.counts.get(made) ?? 0;
    const refused = found.unplaced.filter((entry) => entry.file === made).map((entry) => entry.why);
    if ("fields" in outcome) expect({ fields, refused }).toEqual({ fields: outcome.fields, refused: [] });
    else expect(refused.some((why) => outcome.refuses.test(why)), `refused: ${refused.join("; ")}; fields: ${fields}`).toBe(true);
  });
});
