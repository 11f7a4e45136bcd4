// Narrow layout (≤ 768 px: the sidebar becomes an overlay) and the sidebar's
// automatic collapse between 769 and 980 px.
import { useCallback, useEffect, useRef, useState } from "react";

export const NARROW_MAX_WIDTH = 768;
export const AUTO_COLLAPSE_MAX_WIDTH = 980;

type Band = "narrow" | "medium" | "wide";

function bandOf(width: number): Band {
  if (width <= NARROW_MAX_WIDTH) return "narrow";
  if (width <= AUTO_COLLAPSE_MAX_WIDTH) return "medium";
  return "wide";
}

export function useLayout() {
  const [width, setWidth] = useState(() => window.innerWidth);
  const [collapsed, setCollapsed] = useState(() => bandOf(window.innerWidth) === "medium");
  const autoCollapsed = useRef(collapsed);
  const [mobileSidebarOpen, setMobileSidebarOpen] = useState(false);
  const band = bandOf(width);
  const previousBand = useRef(band);

  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  useEffect(() => {
    const before = previousBand.current;
    previousBand.current = band;
    if (band === before) return;
    if (band === "medium" && !collapsed) {
      autoCollapsed.current = true;
      setCollapsed(true);
    } else if (band === "wide" && autoCollapsed.current) {
      autoCollapsed.current = false;
      setCollapsed(false);
    }
    if (band !== "narrow") setMobileSidebarOpen(false);
  }, [band, collapsed]);

  const narrow = band === "narrow";

  const toggleCollapse = useCallback(() => {
    if (narrow) return;
    autoCollapsed.current = false;
    setCollapsed((value) => !value);
  }, [narrow]);

  const expand = useCallback(() => {
    autoCollapsed.current = false;
    setCollapsed(false);
  }, []);

  return {
    narrow,
    collapsed: narrow ? false : collapsed,
    toggleCollapse,
    expand,
    mobileSidebarOpen,
    setMobileSidebarOpen,
  };
}
