// The pet page shown at the path "/pet" instead of the application: the logo, animated by what the agent does.
import { useEffect, useRef, useState, type MouseEvent } from "react";
import { z } from "zod";
import { decodeOrNull } from "../../api/decode";
import { maybe } from "../../api/shapes";
import { invoke, onWsEvent } from "../../platform";
import "./pet.css";

const SETTLE_MS = 2000;
const petStatusShape = z.object({ status: maybe.text, tool_name: maybe.text });

/** True only for the pet's own page: the path "/pet" exactly. */
export function isPetPath(pathname: string): boolean {
  return pathname === "/pet";
}

/** Marks an element whose primary-button press drags the window it is in. */
export const DRAG_REGION = { "data-zv-drag-region": "" };
const LABELS: Record<string, string> = {
  idle: "空闲打盹",
  thinking: "思考中...",
  completed: "完成！",
  error: "出错了",
};

export function petLabel(status: string, toolName: string): string {
  if (status === "tool_execution") return `执行: ${toolName}`;
  return LABELS[status] ?? LABELS.idle;
}

const TRANSPARENT_CSS = `html, body, #root {
  background: transparent !important;
  background-color: transparent !important;
  background-image: none !important;
  margin: 0 !important;
  overflow: hidden !important;
}`;

/** Makes the page see-through for the pet's transparent window; undone on unmount. */
function useTransparentPage() {
  useEffect(() => {
    document.getElementById("boot")?.remove();
    const style = document.createElement("style");
    style.id = "pet-bg-fix";
    style.textContent = TRANSPARENT_CSS;
    document.head.appendChild(style);
    for (const element of [document.documentElement, document.body]) {
      element.style.setProperty("background", "transparent", "important");
      element.style.setProperty("background-color", "transparent", "important");
      element.style.setProperty("background-image", "none", "important");
    }
    return () => style.remove();
  }, []);
}

export default function PetView() {
  const [status, setStatus] = useState("idle");
  const [toolName, setToolName] = useState("");
  const settle = useRef<ReturnType<typeof setTimeout> | null>(null);
  useTransparentPage();

  useEffect(() => {
    const stop = onWsEvent((event) => {
      if (event.event !== "pet-status-update") return;
      const data = decodeOrNull(event.event, petStatusShape, event.data ?? {});
      if (!data) return;
      const next = data.status === "success" ? "completed" : (data.status ?? "idle");
      if (settle.current) clearTimeout(settle.current);
      settle.current = null;
      setStatus(next);
      if (next === "tool_execution" && data.tool_name) setToolName(data.tool_name);
      if (next === "completed" || next === "error") {
        settle.current = setTimeout(() => {
          settle.current = null;
          setStatus("idle");
        }, SETTLE_MS);
      }
    });
    return () => {
      stop();
      if (settle.current) clearTimeout(settle.current);
    };
  }, []);

  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== 0 || event.buttons !== 1) return;
    if (!(event.target instanceof Element) || !event.target.closest("[data-zv-drag-region]")) return;
    invoke("start_dragging").catch(() => undefined);
  };

  return (
    <div className="pet-root" data-testid="pet-view" {...DRAG_REGION} onMouseDown={onMouseDown}>
      <img {...DRAG_REGION} className={`pet-img pet-anim-${status}`} src={`${import.meta.env.BASE_URL}logo.png`} alt="Zelmorvin" draggable={false} />
      <div className="pet-shadow-row">
        <div className={`pet-shadow pet-shadow-${status}`} />
      </div>
      <div className={`pet-label pet-label-${status}`}>{petLabel(status, toolName)}</div>
    </div>
  );
}
