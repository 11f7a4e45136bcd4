// Watches every rendered page for a <label> around more than one control. A label hands a
// click on its text or blank space to its first control, so such a label lets a click on a
// heading silently change data. Installed for every test by the setup file.

const CONTROLS = "button, input:not([type=hidden]), select, textarea, meter, output, progress";

const offenders = new Set<string>();

function check(label: Element): void {
  const count = label.querySelectorAll(CONTROLS).length;
  if (count > 1) offenders.add(`<label> "${(label.textContent ?? "").trim().slice(0, 60)}" holds ${count} controls`);
}

function labelsAround(node: Node): Element[] {
  const element = node instanceof Element ? node : node.parentElement;
  if (!element) return [];
  const found = [...element.querySelectorAll("label")];
  const enclosing = element.closest("label");
  if (enclosing) found.push(enclosing);
  return found;
}

let observer: MutationObserver | null = null;

export function watchLabels(): void {
  observer?.disconnect();
  offenders.clear();
  observer = new MutationObserver((records) => {
    for (const record of records) {
      for (const label of labelsAround(record.target)) check(label);
      record.addedNodes.forEach((node) => labelsAround(node).forEach(check));
    }
  });
  observer.observe(document.body, { childList: true, subtree: true });
}

/**
 * The labels seen since `watchLabels`, each holding more than one control. Watching stops here:
 * a callback queued by the clean-up could otherwise run after the file's page is torn down.
 */
export function takeLabelOffenders(): string[] {
  observer?.takeRecords().forEach((record) => labelsAround(record.target).forEach(check));
  observer?.disconnect();
  observer = null;
  document.querySelectorAll("label").forEach(check);
  const list = [...offenders];
  offenders.clear();
  return list;
}
