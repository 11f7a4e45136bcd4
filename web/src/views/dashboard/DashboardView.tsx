// The agent topology dashboard: the backend's agents as a living picture on a canvas,
// with name labels, a heads-up line of request statistics and a detail card.
import { Network, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useTranslation } from "react-i18next";
import type { ViewProps } from "../../services/AppServices";
import { ReadFailed } from "../../ui/ReadState";
import { ServiceOffline } from "../../ui/ServiceOffline";
import { lineIconPath } from "./lineIcons";
import { drawFrame, isDarkTheme } from "./topologyDraw";
import { agentAt, anyRunning, createSim, mergeTopology, statsLine, stepSim, type SimAgent, type Topology } from "./topologyModel";
import { useTopologyPolling } from "./useTopologyPolling";
import "./dashboard.css";
import { placeScoped } from "../../services/placeScoped";

function DashboardView({ serviceRunning, multiAgentEnabled, visible, apiBaseUrl }: ViewProps) {
  const { t } = useTranslation();
  if (!serviceRunning) {
    return <ServiceOffline icon={<Network size={56} />} title={t("sidebar.dashboard")} />;
  }
  if (!multiAgentEnabled) {
    return (
      <div className="topo-disabled" data-testid="topology-disabled">
        <div className="topo-disabled-icon">🧠</div>
        <p className="font-semibold">{t("dashboard.disabled")}</p>
        <p className="text-muted-foreground text-sm">{t("dashboard.enableHint")}</p>
      </div>
    );
  }
  return <AgentTopologyDashboard base={apiBaseUrl} active={visible} />;
}

interface Grab {
  id: string;
  dx: number;
  dy: number;
  moved: boolean;
  fromLabel: boolean;
}

function AgentTopologyDashboard({ base, active }: { base: string; active: boolean }) {
  const { t } = useTranslation();
  const sim = useRef(createSim(Math.random)).current;
  const [topo, setTopo] = useState<Topology | null>(null);
  const [ids, setIds] = useState<string[]>([]);
  const [selected, setSelected] = useState<string | null>(null);
  const [hovered, setHovered] = useState<string | null>(null);
  const stage = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const labels = useRef(new Map<string, HTMLDivElement>());
  const grab = useRef<Grab | null>(null);
  const dark = useRef(true);

  const syncIds = useCallback(() => {
    const now = [...sim.agents.keys()];
    setIds((old) => (old.length === now.length && old.every((id, i) => id === now[i]) ? old : now));
  }, [sim]);

  const onTopology = useCallback(
    (next: Topology) => {
      mergeTopology(sim, next, performance.now(), Math.random);
      setTopo(next);
      syncIds();
    },
    [sim, syncIds],
  );
  const { refresh, failure } = useTopologyPolling(base, active, onTopology, () => anyRunning(sim));

  // Canvas size follows the stage; 800 x 500 until measured.
  useEffect(() => {
    if (!active) return;
    const measure = () => {
      const el = stage.current;
      const c = canvas.current;
      if (!el || !c) return;
      const w = el.clientWidth || 800;
      const h = el.clientHeight || 500;
      const dpr = window.devicePixelRatio || 1;
      sim.w = w;
      sim.h = h;
      c.width = Math.round(w * dpr);
      c.height = Math.round(h * dpr);
      c.style.width = `${w}px`;
      c.style.height = `${h}px`;
    };
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [active, sim]);

  useEffect(() => {
    if (!active) return;
    const readTheme = () => {
      const root = document.documentElement;
      dark.current = isDarkTheme(getComputedStyle(root).getPropertyValue("--bg"), root.getAttribute("data-theme"));
    };
    readTheme();
    const timer = setInterval(readTheme, 2000);
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setSelected(null);
    };
    window.addEventListener("keydown", onKey);
    return () => {
      clearInterval(timer);
      window.removeEventListener("keydown", onKey);
    };
  }, [active]);

  // The animation loop: at most 30 steps a second while an agent runs, else 10; nothing while hidden.
  useEffect(() => {
    if (!active) return;
    let frame = 0;
    let last = 0;
    const ctx = canvas.current?.getContext("2d") ?? null;
    const tick = (now: number) => {
      frame = requestAnimationFrame(tick);
      if (document.hidden) return;
      if (now - last < 1000 / (anyRunning(sim) ? 30 : 10)) return;
      last = now;
      stepSim(sim, now, Math.random);
      if (ctx) drawFrame(ctx, sim, now, dark.current, window.devicePixelRatio || 1);
      placeLabels(sim.agents, labels.current);
      syncIds();
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [active, sim, syncIds]);

  const localPoint = (e: { clientX: number; clientY: number }) => {
    const rect = stage.current?.getBoundingClientRect();
    return { x: e.clientX - (rect?.left ?? 0), y: e.clientY - (rect?.top ?? 0) };
  };

  const startGrab = (agent: SimAgent, e: ReactPointerEvent, fromLabel: boolean) => {
    const p = localPoint(e);
    grab.current = { id: agent.data.id, dx: agent.x - p.x, dy: agent.y - p.y, moved: false, fromLabel };
    sim.dragged = { id: agent.data.id, x: agent.x, y: agent.y };
    if (stage.current) stage.current.style.cursor = "grabbing";
  };

  const onPointerDown = (e: ReactPointerEvent) => {
    const p = localPoint(e);
    const agent = agentAt(sim, p.x, p.y);
    if (agent) startGrab(agent, e, false);
  };

  const onPointerMove = (e: ReactPointerEvent) => {
    const p = localPoint(e);
    const g = grab.current;
    if (g && sim.dragged) {
      sim.dragged.x = p.x + g.dx;
      sim.dragged.y = p.y + g.dy;
      g.moved = true;
      return;
    }
    if (stage.current) stage.current.style.cursor = agentAt(sim, p.x, p.y) ? "grab" : "";
  };

  const onPointerUp = () => {
    const g = grab.current;
    if (!g) return;
    sim.agents.get(g.id)?.ripples.push({ start: performance.now(), growth: 40 });
    sim.dragged = null;
    if (stage.current) stage.current.style.cursor = "";
    // A label's click decides the selection itself; keep the grab until then.
    if (!g.fromLabel) grab.current = null;
  };

  const onLabelClick = (id: string) => {
    const g = grab.current;
    grab.current = null;
    if (g?.moved) return;
    setSelected((cur) => (cur === id ? null : id));
  };

  const stats = statsLine(topo?.stats);
  const agents = ids.map((id) => sim.agents.get(id)).filter((a): a is SimAgent => a !== undefined);
  const chosen = selected ? sim.agents.get(selected) : undefined;
  const allDormant = useMemo(() => !!topo && topo.nodes.length > 0 && topo.nodes.every((n) => n.status === "dormant"), [topo]);
  const empty = !topo || topo.nodes.length === 0;

  return (
    <div
      className="topo-stage"
      ref={stage}
      data-testid="topology"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerLeave={onPointerUp}
      onClick={() => setSelected(null)}
    >
      <canvas ref={canvas} className="topo-canvas" width={800} height={500} />
      <div className="topo-labels">
        {agents.map((a) => (
          <div
            key={a.data.id}
            ref={(el) => {
              if (el) labels.current.set(a.data.id, el);
              else labels.current.delete(a.data.id);
            }}
            className="topo-label"
            style={{ transform: `translate(${a.x - 40}px, ${a.y + 24}px)`, opacity: a.opacity }}
            onPointerEnter={() => setHovered(a.data.id)}
            onPointerLeave={() => setHovered((h) => (h === a.data.id ? null : h))}
            onPointerDown={(e) => {
              e.stopPropagation();
              startGrab(a, e, true);
            }}
            onClick={(e) => {
              e.stopPropagation();
              onLabelClick(a.data.id);
            }}
          >
            <div
              className="topo-label-pill"
              data-testid="topology-label"
              style={{ borderColor: hovered === a.data.id || selected === a.data.id ? a.data.color : "transparent" }}
            >
              {(a.data.status === "running" || a.data.status === "error") && <span className={`topo-dot topo-dot-${a.data.status}`} />}
              <span className="topo-name">{a.data.name}</span>
              {a.data.is_sub_agent && <span className="topo-sub">SUB</span>}
            </div>
          </div>
        ))}
      </div>

      <div className="topo-hud" onClick={(e) => e.stopPropagation()} onPointerDown={(e) => e.stopPropagation()}>
        {/* the last good read's figures; its "no activity" neither before the first answer nor beside a failure */}
        {topo === null ? null : stats ? (
          <span data-testid="topology-stats">
            {stats.count} {t("dashboard.requests")} · <span className="topo-ok">{stats.percent}%</span> · {stats.seconds}s
          </span>
        ) : (
          !failure && (
            <span className="topo-faded" data-testid="topology-stats">
              {t("dashboard.noActivity")}
            </span>
          )
        )}
        <button type="button" className="topo-refresh" title={t("dashboard.refresh")} onClick={() => void refresh()}>
          <RefreshCw size={14} />
        </button>
      </div>

      {failure && (
        <div className="topo-failure" onClick={(e) => e.stopPropagation()} onPointerDown={(e) => e.stopPropagation()}>
          <ReadFailed error={failure.error} onRetry={() => void refresh()} />
        </div>
      )}
      {empty && !failure && (
        <div className="topo-waiting" data-testid="topology-waiting">
          <div className="topo-ring" />
          <span>{t("dashboard.waiting")}</span>
        </div>
      )}
      {allDormant && <div className="topo-hint">{t("dashboard.allDormant")}</div>}

      {chosen && (
        <div className="topo-card" data-testid="topology-card" onClick={(e) => e.stopPropagation()} onPointerDown={(e) => e.stopPropagation()}>
          <div className="topo-card-head">
            <span className="topo-card-icon" style={{ background: chosen.data.color }}>
              <AgentIcon icon={chosen.data.icon} />
            </span>
            <div className="min-w-0">
              <div className="font-semibold truncate">{chosen.data.name}</div>
              <div className="text-xs text-muted-foreground truncate">{chosen.data.profile_id}</div>
            </div>
            <span className={`topo-badge topo-badge-${chosen.data.status}`}>{t(`dashboard.status_${chosen.data.status}`)}</span>
            <button type="button" className="topo-esc" onClick={() => setSelected(null)}>
              ESC
            </button>
          </div>
          {chosen.data.conversation_title && (
            <section>
              <h4>{t("dashboard.conversation")}</h4>
              <p>{chosen.data.conversation_title}</p>
            </section>
          )}
          <section>
            <h4>{t("dashboard.progress")}</h4>
            <p>
              Iter #{chosen.data.iteration} · {chosen.data.tools_total} {t("dashboard.tools")} · {chosen.data.elapsed_s}s
            </p>
          </section>
          {chosen.data.tools_executed.length > 0 && (
            <section>
              <h4>{t("dashboard.recentTools")}</h4>
              <ul className="topo-tools">
                {chosen.data.tools_executed.map((tool, i) => (
                  <li key={`${i}-${tool}`}>{tool}</li>
                ))}
              </ul>
            </section>
          )}
        </div>
      )}
    </div>
  );
}

function AgentIcon({ icon }: { icon: string }) {
  const path = lineIconPath(icon);
  if (icon.startsWith("svg:")) {
    return path ? (
      <svg width={18} height={18} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round">
        <path d={path} />
      </svg>
    ) : null;
  }
  return <>{icon}</>;
}

/** Moves each label with its agent without re-rendering the view. */
function placeLabels(agents: Map<string, SimAgent>, els: Map<string, HTMLDivElement>) {
  for (const [id, el] of els) {
    const a = agents.get(id);
    if (!a) continue;
    const shown = a.opacity > 0 && a.r > 0;
    el.style.transform = `translate(${a.x - 40}px, ${a.y + 24}px)`;
    el.style.opacity = shown ? String(a.opacity) : "0";
    el.style.visibility = shown ? "visible" : "hidden";
  }
}

export default placeScoped(DashboardView);
