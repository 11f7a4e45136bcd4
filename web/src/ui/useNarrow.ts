// Whether a view lays itself out narrow: the window is at a narrow width, or the view's own box
// is narrower than its wide layout needs. The window alone does not say: at the desktop window's
// smallest width with the sidebar expanded, a view has less room than in a narrow window.
import { useLayoutEffect, useRef, useState } from "react";

export interface Narrow {
  narrow: boolean;
  /** True once the box has been measured with a width (a hidden box measures 0). */
  measured: boolean;
  /** The ref for the view's box. */
  ref: (box: HTMLElement | null) => void;
}

export function useNarrow(windowNarrow: () => boolean, minBoxWidth: number): Narrow {
  const [box, setBox] = useState<HTMLElement | null>(null);
  const [state, setState] = useState(() => ({ narrow: windowNarrow(), measured: false }));
  const windowRule = useRef(windowNarrow);
  windowRule.current = windowNarrow;

  useLayoutEffect(() => {
    const update = () => {
      const width = box?.getBoundingClientRect().width ?? 0;
      const narrow = windowRule.current() || (width > 0 && width < minBoxWidth);
      setState((before) => {
        const measured = before.measured || width > 0;
        return before.narrow === narrow && before.measured === measured ? before : { narrow, measured };
      });
    };
    update();
    window.addEventListener("resize", update);
    const observer = box && typeof ResizeObserver !== "undefined" ? new ResizeObserver(update) : null;
    if (box) observer?.observe(box);
    return () => {
      window.removeEventListener("resize", update);
      observer?.disconnect();
    };
  }, [box, minBoxWidth]);

  return { ...state, ref: setBox };
}
