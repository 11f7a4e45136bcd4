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
// - a visible control has no size.
const problems = [];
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
    // toast comes and goes by itself)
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
return problems;
