// Paints one frame of the topology simulation on a 2-D canvas context.
import { lineIconPath } from "./lineIcons";
import { parseColor, toolEmoji, type Rgb, type Sim, type SimAgent } from "./topologyModel";

const rgba = ([r, g, b]: Rgb, a: number) => `rgba(${r},${g},${b},${a})`;

// Icons are rendered once per (icon, size) into a square image of twice the size and then stamped.
const iconCache = new Map<string, HTMLCanvasElement>();

function iconImage(icon: string, radius: number): HTMLCanvasElement | null {
  const path = lineIconPath(icon);
  if (icon.startsWith("svg:") && !path) return null;
  const size = Math.round(path ? radius * 1.2 : radius);
  const key = `${icon}\u0000${size}`;
  const cached = iconCache.get(key);
  if (cached) return cached;
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = size * 2;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  if (path) {
    const scale = size / 24;
    ctx.translate(size / 2, size / 2);
    ctx.scale(scale, scale);
    ctx.strokeStyle = "#fff";
    ctx.lineWidth = 2;
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    ctx.stroke(new Path2D(path));
  } else {
    ctx.font = `${size}px sans-serif`;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillStyle = "#fff";
    ctx.fillText(icon, size, size * 1.05);
  }
  iconCache.set(key, canvas);
  return canvas;
}

interface CurvePoints {
  c1x: number;
  c1y: number;
  c2x: number;
  c2y: number;
}

function curve(a: SimAgent, b: SimAgent, now: number): CurvePoints {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len = Math.hypot(dx, dy) || 1;
  const nx = -dy / len;
  const ny = dx / len;
  const push = len * 0.15 + Math.sin(now / 900) * 12;
  return {
    c1x: a.x + dx * 0.3 + nx * push,
    c1y: a.y + dy * 0.3 + ny * push,
    c2x: a.x + dx * 0.7 - nx * push,
    c2y: a.y + dy * 0.7 - ny * push,
  };
}

function bezier(a: SimAgent, b: SimAgent, c: CurvePoints, t: number) {
  const u = 1 - t;
  const x = u * u * u * a.x + 3 * u * u * t * c.c1x + 3 * u * t * t * c.c2x + t * t * t * b.x;
  const y = u * u * u * a.y + 3 * u * u * t * c.c1y + 3 * u * t * t * c.c2y + t * t * t * b.y;
  return { x, y };
}

function glow(ctx: CanvasRenderingContext2D, x: number, y: number, radius: number, rgb: Rgb, alpha: number) {
  const g = ctx.createRadialGradient(x, y, 0, x, y, radius);
  g.addColorStop(0, rgba(rgb, alpha));
  g.addColorStop(1, rgba(rgb, 0));
  ctx.fillStyle = g;
  ctx.beginPath();
  ctx.arc(x, y, radius, 0, Math.PI * 2);
  ctx.fill();
}

function drawBackground(ctx: CanvasRenderingContext2D, sim: Sim, dark: boolean) {
  const ink: Rgb = dark ? [200, 210, 255] : [80, 90, 120];
  const ps = sim.particles;
  for (const p of ps) {
    ctx.fillStyle = rgba(ink, p.alpha);
    ctx.beginPath();
    ctx.arc(p.x, p.y, p.size, 0, Math.PI * 2);
    ctx.fill();
  }
  let lines = 0;
  for (let i = 0; i < ps.length && lines < 30; i++) {
    for (let j = i + 1; j < ps.length && lines < 30; j++) {
      const d = Math.hypot(ps[i].x - ps[j].x, ps[i].y - ps[j].y);
      if (d >= 40) continue;
      ctx.strokeStyle = rgba(ink, d < 15 ? 0.2 : d < 28 ? 0.12 : 0.06);
      ctx.lineWidth = 0.5;
      ctx.beginPath();
      ctx.moveTo(ps[i].x, ps[i].y);
      ctx.lineTo(ps[j].x, ps[j].y);
      ctx.stroke();
      lines++;
    }
  }
  const dormant = [...sim.agents.values()].filter((a) => a.data.status === "dormant");
  for (const a of dormant) {
    for (const p of ps) {
      const d = Math.hypot(a.x - p.x, a.y - p.y);
      if (d >= 70) continue;
      ctx.strokeStyle = rgba(a.rgb, 0.08 * a.opacity);
      ctx.beginPath();
      ctx.moveTo(a.x, a.y);
      ctx.lineTo(p.x, p.y);
      ctx.stroke();
    }
  }
  ctx.setLineDash([5, 8]);
  for (let i = 0; i < dormant.length; i++) {
    for (let j = i + 1; j < dormant.length; j++) {
      const a = dormant[i];
      const b = dormant[j];
      const d = Math.hypot(a.x - b.x, a.y - b.y);
      if (d >= 300) continue;
      const mixed: Rgb = [(a.rgb[0] + b.rgb[0]) / 2, (a.rgb[1] + b.rgb[1]) / 2, (a.rgb[2] + b.rgb[2]) / 2];
      ctx.strokeStyle = rgba(mixed, 0.25 * (1 - d / 300) * Math.min(a.opacity, b.opacity));
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.moveTo(a.x, a.y);
      ctx.lineTo(b.x, b.y);
      ctx.stroke();
    }
  }
  ctx.setLineDash([]);
}

function drawEdges(ctx: CanvasRenderingContext2D, sim: Sim, now: number) {
  for (const e of sim.edges) {
    const a = sim.agents.get(e.from);
    const b = sim.agents.get(e.to);
    if (!a || !b) continue;
    const active = a.data.status === "running" || b.data.status === "running";
    const c = curve(a, b, now);
    const alpha = (active ? 0.8 : 0.25) * Math.min(a.opacity, b.opacity);
    const g = ctx.createLinearGradient(a.x, a.y, b.x, b.y);
    g.addColorStop(0, rgba(a.rgb, alpha));
    g.addColorStop(1, rgba(b.rgb, alpha));
    ctx.strokeStyle = g;
    ctx.lineWidth = active ? 3 : 1.5;
    ctx.beginPath();
    ctx.moveTo(a.x, a.y);
    ctx.bezierCurveTo(c.c1x, c.c1y, c.c2x, c.c2y, b.x, b.y);
    ctx.stroke();
  }
  for (const p of sim.pulses) {
    const a = sim.agents.get(p.from);
    const b = sim.agents.get(p.to);
    if (!a || !b) continue;
    const c = curve(a, b, now);
    const brightness = 0.4 + 0.6 * Math.sin(Math.PI * p.t);
    for (let i = 6; i >= 1; i--) {
      const t = p.t - i * 0.03;
      if (t < 0) continue;
      const pt = bezier(a, b, c, t);
      glow(ctx, pt.x, pt.y, 10 - i, a.rgb, brightness * (1 - i / 7) * 0.6);
    }
    const head = bezier(a, b, c, p.t);
    glow(ctx, head.x, head.y, 16, a.rgb, brightness);
    ctx.fillStyle = `rgba(255,255,255,${brightness})`;
    ctx.beginPath();
    ctx.arc(head.x, head.y, 3.5, 0, Math.PI * 2);
    ctx.fill();
  }
}

function drawAgent(ctx: CanvasRenderingContext2D, a: SimAgent, now: number) {
  if (a.r <= 0 || a.opacity <= 0) return;
  const status = a.data.status;
  const phase = (now - a.born) / 1000;
  const r = status === "running" ? a.r * (1 + 0.1 * Math.sin(phase * 4)) : status === "dormant" ? a.r * (1 + 0.04 * Math.sin(phase)) : a.r;
  ctx.globalAlpha = status === "dormant" ? a.opacity * 0.6 : a.opacity;
  for (const ripple of a.ripples) {
    const k = (now - ripple.start) / 1500;
    ctx.strokeStyle = rgba(a.rgb, 1 - k);
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.arc(a.x, a.y, r + ripple.growth * k, 0, Math.PI * 2);
    ctx.stroke();
  }
  if (status === "running") {
    glow(ctx, a.x, a.y, r * 2.2, a.rgb, 0.45);
    ctx.strokeStyle = rgba(a.rgb, 0.9);
    ctx.lineWidth = 2.5;
    ctx.beginPath();
    ctx.arc(a.x, a.y, r + 6, phase * 2, phase * 2 + Math.PI * 0.6);
    ctx.stroke();
  } else {
    glow(ctx, a.x, a.y, r * 1.6, a.rgb, 0.2);
  }
  const fill = ctx.createRadialGradient(a.x - r * 0.3, a.y - r * 0.3, r * 0.1, a.x, a.y, r);
  fill.addColorStop(0, rgba(a.rgb.map((v) => Math.min(255, v + 60)) as Rgb, 1));
  fill.addColorStop(1, rgba(a.rgb, 1));
  ctx.fillStyle = fill;
  ctx.beginPath();
  ctx.arc(a.x, a.y, r, 0, Math.PI * 2);
  ctx.fill();
  if (status === "dormant") {
    ctx.setLineDash([4, 4]);
    ctx.strokeStyle = rgba(a.rgb, 0.9);
    ctx.lineWidth = 1.5;
    ctx.stroke();
    ctx.setLineDash([]);
  }
  if (status === "error") {
    ctx.strokeStyle = `rgba(239,68,68,${0.5 + 0.5 * Math.sin(phase * 10)})`;
    ctx.lineWidth = 3;
    ctx.beginPath();
    ctx.arc(a.x, a.y, r + 4, 0, Math.PI * 2);
    ctx.stroke();
  }
  const img = a.r > 8 && a.data.icon ? iconImage(a.data.icon, Math.round(a.r)) : null;
  if (img) ctx.drawImage(img, a.x - img.width / 2, a.y - img.height / 2);
  ctx.globalAlpha = 1;
}

function drawSatellites(ctx: CanvasRenderingContext2D, sim: Sim, dark: boolean) {
  ctx.font = "bold 9px sans-serif";
  ctx.textAlign = "center";
  for (const s of sim.satellites) {
    const parent = sim.agents.get(s.parent);
    if (!parent || s.opacity <= 0) continue;
    const x = parent.x + Math.cos(s.angle) * s.dist;
    const y = parent.y + Math.sin(s.angle) * s.dist;
    ctx.globalAlpha = s.opacity * parent.opacity;
    ctx.setLineDash([2, 3]);
    ctx.strokeStyle = rgba(s.rgb, 0.5);
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(parent.x, parent.y);
    ctx.lineTo(x, y);
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.fillStyle = rgba(s.rgb, 1);
    ctx.beginPath();
    ctx.arc(x, y, s.r, 0, Math.PI * 2);
    ctx.fill();
    ctx.fillStyle = dark ? "#e5e7eb" : "#374151";
    ctx.fillText(`${toolEmoji(s.tool)} ${s.tool}`, x, y + s.r + 11);
  }
  ctx.globalAlpha = 1;
}

export function drawFrame(ctx: CanvasRenderingContext2D, sim: Sim, now: number, dark: boolean, dpr: number) {
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, sim.w, sim.h);
  drawBackground(ctx, sim, dark);
  drawEdges(ctx, sim, now);
  for (const a of sim.agents.values()) drawAgent(ctx, a, now);
  drawSatellites(ctx, sim, dark);
}

/** Whether the page shows the dark theme, judged from its `--bg` colour. */
export function isDarkTheme(bg: string, dataTheme: string | null): boolean {
  const value = bg.trim();
  if (!value) return true;
  if (/^#([0-9a-f]{3}|[0-9a-f]{6})$/i.test(value)) {
    const [r, g, b] = parseColor(value.toLowerCase());
    return 0.299 * r + 0.587 * g + 0.114 * b < 128;
  }
  return dataTheme === "dark";
}
