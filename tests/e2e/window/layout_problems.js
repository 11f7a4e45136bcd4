// What is wrong with the window's layout now, as a list of texts (run in the page: WebDriver's
// execute_script hands the script's return value back). Geometric checks only, for what a user
// would see as broken at any window size:
// - the page or the view's content area scrolls sideways, or a part of the main column leaves
//   its panel or holds visible elements that reach past it;
// - the top bar: the content begins above its bottom, or one of its controls is covered by
//   something else or lies outside it;
// - a control's label is cut off, spills out of it, is broken inside a word or squeezed into a
//   column of a character or two per line;
// - a field's placeholder does not fit in it;
// - a visible control has no size;
// - a floating element (fixed or absolute) lies over a control or a panel (an overlay behind a
//   dialog, a tooltip and a toast aside);
// - a toast lies over the top bar or over a control, the toasts' strip takes most of the window,
//   or a toast shows more than four lines of text (its title's and its description's, as they
//   are rendered) or text outside itself;
// - a line of text leaves the block that holds it;
// - a bar's field shows its text cut, or a text the caller names is missing from its place or cut;
// - cards side by side in one row differ in top or height.
// arguments[0]: [[selector, text], ...], texts that must show whole in the element the selector finds.
const problems = [];
const mustShow = (typeof arguments !== 'undefined' && arguments[0]) || [];
const root = document.documentElement;
if (root.scrollWidth > root.clientWidth)
  problems.push(`page is ${root.scrollWidth}px wide in a ${root.clientWidth}px window`);

const describe = (e) => {
  if (!e) return 'nothing';
  const label = e.getAttribute('aria-label') || e.getAttribute('title') || e.getAttribute('placeholder')
    || e.getAttribute('name') || (e.textContent || '').trim().slice(0, 40);
  const kind = e.className && typeof e.className === 'string' ? '.' + e.className.split(' ')[0] : '';
  return `${e.tagName.toLowerCase()}${e.type ? '[' + e.type + ']' : kind} "${label}"`;
};
// seen by the user: neither it nor an element around it (up to `outer`) is transparent or hidden
const seen = (e, outer) => {
  if (e.getClientRects().length === 0) return false;
  for (let x = e; x && x !== outer; x = x.parentElement) {
    const style = getComputedStyle(x);
    if (style.opacity === '0' || style.visibility !== 'visible') return false;
  }
  return true;
};

// --- the main column and the view's content area --------------------------------------------
const panel = document.querySelector('.main-column');
if (panel) {
  const panelBox = panel.getBoundingClientRect();
  for (const part of panel.children) {
    const box = part.getBoundingClientRect();
    const name = part.dataset.testid || `${part.tagName.toLowerCase()}.${String(part.className).split(' ')[0]}`;
    if (part.scrollWidth > part.clientWidth) {
      // cut off: a visible element reaching past the part's edges (overflow made only of
      // invisible or empty boxes, such as a native menu laid transparent over its icon, hides
      // nothing)
      const cut = [...part.querySelectorAll('*')].filter((e) => {
        const r = e.getBoundingClientRect();
        return r.width > 0 && (r.right > box.right + 0.5 || r.left < box.left - 0.5) && seen(e, part);
      });
      if (cut.length)
        problems.push(`${name} holds ${part.scrollWidth}px in its ${part.clientWidth}px: `
          + `${cut.slice(0, 3).map(describe).join(', ')} reach past it`);
    }
    if (box.left < panelBox.left - 0.5 || box.right > panelBox.right + 0.5)
      problems.push(`${name} [${box.left}, ${box.right}] leaves its panel [${panelBox.left}, ${panelBox.right}]`);
  }
}
const content = document.querySelector('[data-testid=content]');
if (content && content.scrollWidth > content.clientWidth + 1)
  problems.push(`the content scrolls sideways: ${content.scrollWidth}px in its ${content.clientWidth}px`);

// --- the top bar ------------------------------------------------------------------------------
const bar = document.querySelector('.main-column > .topbar');
if (bar && seen(bar)) {
  const barBox = bar.getBoundingClientRect();
  if (content && content.getBoundingClientRect().top < barBox.bottom - 0.5)
    problems.push(`the content begins at ${content.getBoundingClientRect().top}px, above the top bar's bottom `
      + `(${barBox.bottom}px)`);
  for (const control of bar.querySelectorAll('button, select, input, a, label, [data-testid=service-chip]')) {
    if (!seen(control, bar.parentElement)) continue;
    const r = control.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) continue;
    if (r.top < barBox.top - 0.5 || r.bottom > barBox.bottom + 0.5 || r.left < barBox.left - 0.5
        || r.right > barBox.right + 0.5) {
      problems.push(`${describe(control)} lies outside the top bar`);
      continue;
    }
    // its middle and four points just inside its corners: what a pointer there reaches (a
    // toast is judged below, by where it stands once it has slid in)
    const inset = Math.min(2, r.width / 4, r.height / 4);
    const points = [[(r.left + r.right) / 2, (r.top + r.bottom) / 2], [r.left + inset, r.top + inset],
                    [r.right - inset, r.top + inset], [r.left + inset, r.bottom - inset],
                    [r.right - inset, r.bottom - inset]];
    for (const [x, y] of points) {
      const hit = document.elementFromPoint(x, y);
      if (!hit || (!bar.contains(hit) && !hit.closest('[data-sonner-toaster]'))) {
        problems.push(`${describe(control)} in the top bar is covered at (${Math.round(x)}, ${Math.round(y)}) `
          + `by ${describe(hit)}`);
        break;
      }
    }
  }
}

// --- labels of controls ---------------------------------------------------------------------
const CJK = /[\u2E80-\u9FFF\uAC00-\uD7AF\uF900-\uFAFF\uFF00-\uFFEF]/u;
const WORD = /[\p{L}\p{N}]/u;
// The faults of how a control's text is laid out. A character begins a new line when it lies
// below the one before it (characters of one line overlap vertically, whatever their size).
const labelFaults = (e) => {
  const box = e.getBoundingClientRect();
  const walker = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  let lines = 0;
  let chars = 0;
  let before = null; // the rectangle of the character before
  const faults = new Set();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (!parent || !seen(parent, e.parentElement)) continue;
    const text = node.data;
    let previous = null; // the character before, in this text
    for (let i = 0; i < text.length; i++) {
      const c = text[i];
      if (/\s/.test(c) || (c >= '\uDC00' && c <= '\uDFFF')) {
        if (/\s/.test(c)) previous = null;
        continue;
      }
      range.setStart(node, i);
      range.setEnd(node, i + ((c >= '\uD800' && c <= '\uDBFF') ? 2 : 1));
      // a character after a line break also has an empty rectangle at the end of the line before
      const r = [...range.getClientRects()].find((rect) => rect.width > 0);
      if (!r) continue;
      chars++;
      const newLine = !before || r.top >= before.bottom - 1;
      if (newLine) lines++;
      if (r.right > box.right + 1 || r.left < box.left - 1) faults.add('is cut off or spills out of it');
      if (newLine && previous && WORD.test(previous) && WORD.test(c) && !CJK.test(previous) && !CJK.test(c))
        faults.add(`breaks inside a word ("${previous}|${c}")`);
      previous = c;
      before = r;
    }
  }
  if (lines > 1 && chars / lines < 3)
    faults.add(`is squeezed into ${lines} lines of ${Math.round(chars / lines * 10) / 10} characters`);
  if (getComputedStyle(e).textOverflow === 'ellipsis' && e.scrollWidth > e.clientWidth + 1)
    faults.add('is cut off with an ellipsis');
  return [...faults];
};
for (const e of document.querySelectorAll('button, [role=tab], [role=button], [role=menuitem], a[href], summary, label')) {
  if (!seen(e) || !(e.textContent || '').trim()) continue;
  const faults = labelFaults(e);
  if (faults.length) problems.push(`the label of ${describe(e)} ${faults.join(', ')}`);
}

// --- placeholders ---------------------------------------------------------------------------
const TEXT_FIELDS = 'textarea[placeholder], input[placeholder]:is(:not([type]), [type=text], [type=search], '
  + '[type=url], [type=email], [type=password], [type=tel], [type=number])';
const measure = document.createElement('div');
document.body.appendChild(measure);
try {
  for (const field of document.querySelectorAll(TEXT_FIELDS)) {
    if (field.value || !field.placeholder || !seen(field)) continue;
    const style = getComputedStyle(field);
    const px = (name) => parseFloat(style[name]) || 0;
    const width = field.clientWidth - px('paddingLeft') - px('paddingRight');
    const height = field.clientHeight - px('paddingTop') - px('paddingBottom');
    const area = field.tagName === 'TEXTAREA';
    Object.assign(measure.style, {
      position: 'fixed', left: '-10000px', top: '0', visibility: 'hidden', boxSizing: 'content-box',
      padding: '0', border: '0', width: `${width}px`, font: style.font, letterSpacing: style.letterSpacing,
      wordSpacing: style.wordSpacing, textTransform: style.textTransform, lineHeight: style.lineHeight,
      whiteSpace: area ? 'pre-wrap' : 'pre', overflowWrap: area ? 'break-word' : 'normal',
    });
    measure.textContent = field.placeholder;
    if (measure.scrollWidth > width + 1 || (area && measure.scrollHeight > height + 1))
      problems.push(`the placeholder of ${describe(field)} needs ${measure.scrollWidth}x${measure.scrollHeight}px, `
        + `the field shows ${Math.round(width)}x${Math.round(height)}px`);
  }
} finally {
  measure.remove();
}

// --- controls without a size ----------------------------------------------------------------
for (const e of document.querySelectorAll('button, input, select, textarea')) {
  if (e.type === 'hidden' || e.getClientRects().length === 0) continue;
  const style = getComputedStyle(e);
  if (style.visibility !== 'visible' || style.opacity === '0') continue;
  const r = e.getBoundingClientRect();
  if (r.width <= 0 || r.height <= 0) problems.push(`${describe(e)} is ${r.width}x${r.height}`);
}
// --- floating elements over controls and panels ------------------------------------------
// What a pointer reaches at a control (its middle and just inside its corners, where they are not
// scrolled out of sight) must be the control; at a panel, nothing floating from outside it. A
// floating element is fixed or absolute; an overlay behind a dialog covers on purpose, a tooltip
// and a toast come and go by themselves (a toast has its own check below).
const floating = (e) => ['fixed', 'absolute'].includes(getComputedStyle(e).position);
const PASSING = '[class*=backdrop], [class*=overlay], [role=dialog], [role=tooltip], '
  + '[data-radix-popper-content-wrapper], [data-sonner-toaster], .recovery-screen';
// The floating element around `hit` that is not around `target`, unless it is one that covers on purpose.
const coverOf = (hit, target) => {
  if (!hit || target.contains(hit) || hit.contains(target) || hit.closest(PASSING)) return null;
  for (let x = hit; x && x !== document.body; x = x.parentElement) {
    if (x.contains(target)) return null;
    if (floating(x)) return x;
  }
  return null;
};
// The part of `e` in sight: its box cut by the viewport and every ancestor that clips.
const inSight = (e) => {
  const r = e.getBoundingClientRect();
  let [left, top, right, bottom] = [Math.max(r.left, 0), Math.max(r.top, 0),
                                    Math.min(r.right, innerWidth), Math.min(r.bottom, innerHeight)];
  for (let x = e.parentElement; x && x !== document.body; x = x.parentElement) {
    const style = getComputedStyle(x);
    if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
    const c = x.getBoundingClientRect();
    [left, top, right, bottom] = [Math.max(left, c.left), Math.max(top, c.top), Math.min(right, c.right),
                                  Math.min(bottom, c.bottom)];
  }
  return right - left > 1 && bottom - top > 1 ? {left, top, right, bottom} : null;
};
// Its middle and a point just inside each corner, clear of the corner's rounding (a pill's
// corner points lie outside it).
const probePoints = (r, e) => {
  const [width, height] = [r.right - r.left, r.bottom - r.top];
  const radius = Math.min(parseFloat(getComputedStyle(e).borderTopLeftRadius) || 0, width / 2, height / 2);
  const inset = Math.min(Math.max(2, 0.3 * radius + 1), width / 2 - 0.5, height / 2 - 0.5);
  return [[(r.left + r.right) / 2, (r.top + r.bottom) / 2], [r.left + inset, r.top + inset],
          [r.right - inset, r.top + inset], [r.left + inset, r.bottom - inset], [r.right - inset, r.bottom - inset]];
};
const CONTROLS = 'button, input:not([type=hidden]), select, textarea, a[href], [role=button], [role=tab], [role=switch], '
  + '[tabindex]:not([tabindex="-1"])';
for (const control of document.querySelectorAll(CONTROLS)) {
  if (!seen(control) || control.closest(PASSING) || (bar && bar.contains(control))) continue;
  const sight = inSight(control);
  if (!sight) continue;
  for (const [x, y] of probePoints(sight, control)) {
    const cover = coverOf(document.elementFromPoint(x, y), control);
    if (cover) {
      problems.push(`${describe(control)} is covered at (${Math.round(x)}, ${Math.round(y)}) by the floating ${describe(cover)}`);
      break;
    }
  }
}
const floaters = [...document.querySelectorAll('body *')].filter((e) => floating(e) && !e.closest(PASSING) && seen(e));
for (const panel of document.querySelectorAll('aside, [role=complementary], [role=region]')) {
  if (!seen(panel) || panel.closest(PASSING)) continue;
  const sight = inSight(panel);
  if (!sight) continue;
  for (const f of floaters) {
    if (f.contains(panel) || panel.contains(f)) continue;
    const r = f.getBoundingClientRect();
    const over = {left: Math.max(r.left, sight.left), top: Math.max(r.top, sight.top),
                  right: Math.min(r.right, sight.right), bottom: Math.min(r.bottom, sight.bottom)};
    if (over.right - over.left < 1 || over.bottom - over.top < 1) continue;
    const hit = document.elementFromPoint((over.left + over.right) / 2, (over.top + over.bottom) / 2);
    if (hit && f.contains(hit)) problems.push(`the panel ${describe(panel)} is covered by the floating ${describe(f)}`);
  }
}

// --- toasts ---------------------------------------------------------------------------------
// Toasts stand in a strip the page leaves free at the window's bottom: over the top bar or over any
// control they would hide it for seconds. A toast is judged where it stands once it has slid in:
// its box in its list, lifted by its offset past the toasts before it, without the slide's
// transform and whatever its fade has reached (a window that draws no frames never ends them).
const toastBox = (toast) => {
  const list = toast.offsetParent.getBoundingClientRect();
  const lift = toast.dataset.yPosition === 'bottom' ? -1 : 1;
  const offset = toast.dataset.expanded === 'true' ? parseFloat(toast.style.getPropertyValue('--offset')) || 0 : 0;
  const top = list.top + toast.offsetTop + lift * offset;
  const left = list.left + toast.offsetLeft;
  return {top, left, bottom: top + toast.offsetHeight, right: left + toast.offsetWidth};
};
const overlaps = (a, b) => a.bottom > b.top + 0.5 && a.top < b.bottom - 0.5 && a.right > b.left + 0.5 && a.left < b.right - 0.5;
// shown or coming in (its fade-in may not have begun), not on its way out
const toasts = [...document.querySelectorAll('[data-sonner-toast]')]
  .filter((toast) => toast.dataset.removed !== 'true' && toast.dataset.visible !== 'false' && toast.offsetParent)
  .map((toast) => [toast, toastBox(toast)]);
if (bar && seen(bar)) {
  const barBox = bar.getBoundingClientRect();
  for (const [toast, r] of toasts) {
    if (overlaps(r, barBox))
      problems.push(`the toast ${describe(toast)} lies over the top bar [${Math.round(r.top)}, ${Math.round(r.bottom)}] `
        + `over [${Math.round(barBox.top)}, ${Math.round(barBox.bottom)}]`);
  }
}
for (const control of document.querySelectorAll(CONTROLS)) {
  if (!seen(control) || control.closest('[data-sonner-toaster]') || (bar && bar.contains(control))) continue;
  const sight = inSight(control);
  const under = sight && toasts.find(([, r]) => overlaps(r, sight));
  if (under) problems.push(`${describe(control)} lies under the toast ${describe(under[0])}`);
}
// The strip never takes most of the window (the page shrinks away above it, so no control need lie
// under a toast for it to hide the page), and a toast's text runs to four lines at most.
if (toasts.length) {
  const strip = innerHeight - Math.min(...toasts.map(([, r]) => r.top));
  if (strip > innerHeight / 2)
    problems.push(`the toasts' strip takes ${Math.round(strip)}px of the window's ${innerHeight}px`);
}
// The lines of its title and description a toast shows, as rendered: a line is shown when its
// middle lies within every box around it that clips, up to the toast (a line cut away there is
// not); a shown line outside the toast spills out of it.
const clipOf = (e, outer) => {
  let clip = {top: -Infinity, bottom: Infinity};
  for (let x = e; x; x = x === outer ? null : x.parentElement) {
    const style = getComputedStyle(x);
    if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
    const r = x.getBoundingClientRect();
    clip = {top: Math.max(clip.top, r.top), bottom: Math.min(clip.bottom, r.bottom)};
  }
  return clip;
};
const shownLines = (toast) => {
  const box = toast.getBoundingClientRect();
  const range = document.createRange();
  let lines = 0;
  let spills = false;
  for (const part of toast.querySelectorAll('[data-title], [data-description]')) {
    let before = null; // the last shown line's rectangle
    const walker = document.createTreeWalker(part, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.data.trim() || !seen(node.parentElement, toast)) continue;
      const clip = clipOf(node.parentElement, toast);
      range.selectNodeContents(node);
      for (const r of range.getClientRects()) {
        const middle = (r.top + r.bottom) / 2;
        if (r.width <= 0 || middle < clip.top || middle > clip.bottom) continue;
        if (!before || r.top >= before.bottom - 1) lines++;
        if (r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5) spills = true;
        before = r;
      }
    }
  }
  return {lines, spills};
};
for (const [toast] of toasts) {
  const {lines, spills} = shownLines(toast);
  if (lines > 4) problems.push(`the toast ${describe(toast)} shows ${lines} lines of text`);
  if (spills) problems.push(`the text of the toast ${describe(toast)} spills out of it`);
}

// --- text leaving its block -----------------------------------------------------------------
// Every line of a text stays inside the nearest box that holds it, unless that box scrolls
// sideways or cuts the text with an ellipsis on purpose (a control's label has its own check).
const boxOf = (e) => {
  for (let x = e; x; x = x.parentElement) {
    const display = getComputedStyle(x).display;
    if (display !== 'inline' && display !== 'contents') return x;
  }
  return null;
};
const LABELLED = 'button, [role=tab], [role=button], [role=menuitem], a[href], summary, label, svg, [data-sonner-toaster]';
{
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  const reported = new Set();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (!node.data.trim() || !parent || parent.closest(LABELLED) || !seen(parent)) continue;
    const holder = boxOf(parent);
    if (!holder || reported.has(holder)) continue;
    const style = getComputedStyle(holder);
    if (['auto', 'scroll'].includes(style.overflowX) || style.textOverflow === 'ellipsis'
        || getComputedStyle(parent).textOverflow === 'ellipsis') continue;
    const box = holder.getBoundingClientRect();
    range.selectNodeContents(node);
    const out = [...range.getClientRects()].find((r) => r.width > 0 && (r.right > box.right + 1 || r.left < box.left - 1));
    if (out) {
      reported.add(holder);
      problems.push(`the text "${node.data.trim().slice(0, 40)}" reaches ${Math.round(out.right)}px, past its `
        + `${describe(holder)} [${Math.round(box.left)}, ${Math.round(box.right)}]`);
    }
  }
}

// --- bars: their fields and the texts that belong there --------------------------------------
// The width a text needs in the font of `e`.
const textWidth = (e, text) => {
  const style = getComputedStyle(e);
  const probe = document.createElement('span');
  Object.assign(probe.style, {position: 'fixed', left: '-10000px', top: '0', visibility: 'hidden',
    whiteSpace: 'pre', font: style.font, letterSpacing: style.letterSpacing, wordSpacing: style.wordSpacing,
    textTransform: style.textTransform});
  probe.textContent = text;
  document.body.appendChild(probe);
  const width = probe.getBoundingClientRect().width;
  probe.remove();
  return width;
};
const fieldShowsWhole = (field) => {
  const style = getComputedStyle(field);
  const room = field.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
  return textWidth(field, field.value) <= room + 1;
};
const BARS = 'header, [role=toolbar], [class*=topbar], [class*=toolbar]';
for (const field of document.querySelectorAll(`:is(${BARS}) input:is(:not([type]), [type=text], [type=search])`)) {
  if (!field.value || !seen(field) || fieldShowsWhole(field)) continue;
  problems.push(`the field ${describe(field)} in its bar shows "${field.value}" cut to ${field.clientWidth}px`);
}
for (const [selector, text] of mustShow) {
  const place = [...document.querySelectorAll(selector)].find((e) => seen(e));
  if (!place) {
    problems.push(`${selector} is not shown, so "${text}" is missing`);
    continue;
  }
  const fields = [...place.querySelectorAll('input, textarea')].filter((f) => f.value === text && seen(f));
  if (fields.length) {
    if (!fields.some(fieldShowsWhole)) problems.push(`"${text}" is cut in ${describe(fields[0])} of ${selector}`);
    continue;
  }
  const walker = document.createTreeWalker(place, NodeFilter.SHOW_TEXT);
  let shownWhole = null;
  for (let node = walker.nextNode(); node && shownWhole !== true; node = walker.nextNode()) {
    if (!node.data.includes(text) || !node.parentElement || !seen(node.parentElement)) continue;
    const holder = node.parentElement;
    const box = inSight(holder) || {left: 0, right: -1};
    const range = document.createRange();
    range.selectNodeContents(node);
    shownWhole = [...range.getClientRects()].every((r) => r.width === 0 || (r.left >= box.left - 1 && r.right <= box.right + 1))
      && holder.scrollWidth <= holder.clientWidth + 1;
  }
  if (shownWhole === null) problems.push(`"${text}" is missing from ${selector}`);
  else if (!shownWhole) problems.push(`"${text}" is cut in ${selector}`);
}

// --- rows of cards --------------------------------------------------------------------------
// Cards side by side (their heights overlap, their widths do not) line up: the same top and
// height. A margin meant for cards stacked one below the other makes such a row ragged.
const CARD = /(^|\s)(card|[\w-]+-card)(\s|$)/;
const isCard = (e) => typeof e.className === 'string' && CARD.test(e.className) && seen(e);
const cardRows = new Set([...document.querySelectorAll('[class]')].filter(isCard).map((e) => e.parentElement));
for (const parent of cardRows) {
  const cards = [...parent.children].filter(isCard);
  const boxes = cards.map((c) => c.getBoundingClientRect());
  ragged: for (let i = 0; i < cards.length; i++) {
    for (let j = i + 1; j < cards.length; j++) {
      const [a, b] = [boxes[i], boxes[j]];
      const sideBySide = a.top < b.bottom && b.top < a.bottom && (a.right <= b.left + 0.5 || b.right <= a.left + 0.5);
      if (!sideBySide || (Math.abs(a.top - b.top) <= 1 && Math.abs(a.height - b.height) <= 1)) continue;
      problems.push(`cards side by side are out of line: ${describe(cards[i])} at ${Math.round(a.top)}px, `
        + `${Math.round(a.height)}px high, ${describe(cards[j])} at ${Math.round(b.top)}px, ${Math.round(b.height)}px high`);
      break ragged;
    }
  }
}
return problems;
