// The relational memory as a 3-D force-directed graph; loaded on demand as its own script.
import ForceGraph3D, { type ForceGraph3DInstance } from "3d-force-graph";
import type { Material } from "three";
import type { UnrealBloomPass } from "three/examples/jsm/postprocessing/UnrealBloomPass.js";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ReadFailure } from "../../ui/ReadState";
import { useRead } from "../../ui/useRead";
import { GraphDetailPanel } from "./GraphDetailPanel";
import {
  GRAPH_BACKGROUND,
  linkColor,
  linkWidth,
  neighbours,
  NODE_TYPES,
  nodeLabel,
  nodeOpacity,
  PARTICLE_SPEED,
  QUALITY_PRESETS,
  QUALITY_STORAGE_KEY,
  searchMatches,
  storedQuality,
  VELOCITY_DECAY,
  type GraphLink,
  type GraphNode,
  type Quality,
} from "./graphModel";
import { bloomPass, nodeObject } from "./graphScene";
import { loadMemoryGraph } from "./memoryApi";

export interface MemoryGraph3DProps {
  apiBaseUrl: string;
  searchQuery: string;
  quality?: Quality;
  onQualityChange?: (quality: Quality) => void;
}

type Graph = ForceGraph3DInstance<GraphNode, GraphLink>;

const BLOOM_DELAY_MS = 500;

export default function MemoryGraph3D({ apiBaseUrl, searchQuery, quality: qualityProp, onQualityChange }: MemoryGraph3DProps) {
  const read = useRead(
    useCallback(() => loadMemoryGraph(apiBaseUrl), [apiBaseUrl]),
    "MemoryGraph",
  );
  const data = read.data;
  const [ownQuality, setOwnQuality] = useState<Quality>(storedQuality);
  const quality = qualityProp ?? ownQuality;
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [hoveredId, setHoveredId] = useState<string | null>(null);
  const container = useRef<HTMLDivElement>(null);
  const graph = useRef<Graph | null>(null);
  const materials = useRef(new Map<string, Material[]>());
  const bloom = useRef<UnrealBloomPass | null>(null);
  const qualityRef = useRef(quality);
  qualityRef.current = quality;

  const matches = useMemo(() => (data ? searchMatches(data.nodes, searchQuery) : null), [data, searchQuery]);
  const nodesById = useMemo(() => new Map((data?.nodes ?? []).map((node) => [node.id, node])), [data]);
  const flyTo = (node: GraphNode, offset: [number, number, number], ms: number) => {
    const { x = 0, y = 0, z = 0 } = node;
    graph.current?.cameraPosition({ x: x + offset[0], y: y + offset[1], z: z + offset[2] }, { x, y, z }, ms);
  };
  // Positions live in the layout's copies of the nodes; the data's own nodes have none.
  const layoutNode = (id: string) => graph.current?.graphData().nodes.find((node) => node.id === id) ?? nodesById.get(id);
  const select = (id: string) => {
    const node = layoutNode(id);
    if (!node) return;
    setSelectedId(id);
    flyTo(node, [80, 24, 80], 800);
  };
  const selectRef = useRef(select);
  selectRef.current = select;

  // The graph itself: built once per data set, torn down with it.
  useEffect(() => {
    const element = container.current;
    if (!data || data.nodes.length === 0 || !element) return;
    const preset = QUALITY_PRESETS[qualityRef.current];
    const instance = new ForceGraph3D(element) as unknown as Graph;
    graph.current = instance;
    materials.current.clear();
    instance
      .backgroundColor(GRAPH_BACKGROUND)
      .width(element.clientWidth || 800)
      .height(element.clientHeight || 600)
      .nodeLabel(nodeLabel)
      .nodeThreeObject((node: GraphNode) => {
        const built = nodeObject(node);
        materials.current.set(node.id, built.materials);
        const opacity = focus.current?.(node.id);
        if (opacity !== undefined) built.materials.forEach((material) => (material.opacity = opacity));
        return built.object;
      })
      .linkColor((link: GraphLink) => linkColor(link.dimension))
      .linkWidth((link: GraphLink) => linkWidth(link.weight))
      .linkOpacity(0.4)
      .linkDirectionalParticles(preset.particles)
      .linkDirectionalParticleWidth(preset.particleWidth)
      .linkDirectionalParticleSpeed(PARTICLE_SPEED)
      .d3AlphaDecay(preset.alphaDecay)
      .d3VelocityDecay(VELOCITY_DECAY)
      .warmupTicks(preset.warmupTicks)
      .cooldownTicks(preset.cooldownTicks)
      .showPointerCursor((object) => Boolean(object && "node_type" in object))
      .onNodeHover((node: GraphNode | null) => setHoveredId(node ? node.id : null))
      .onNodeClick((node: GraphNode) => selectRef.current(node.id))
      // The layout writes positions into the objects it gets, so it gets its own copies.
      .graphData({ nodes: data.nodes.map((node) => ({ ...node })), links: data.links.map((link) => ({ ...link })) });

    const bloomTimer = setTimeout(() => {
      if (!QUALITY_PRESETS[qualityRef.current].bloom || bloom.current) return;
      bloom.current = bloomPass(instance.width(), instance.height());
      instance.postProcessingComposer().addPass(bloom.current);
    }, BLOOM_DELAY_MS);
    const observer =
      typeof ResizeObserver === "undefined"
        ? null
        : new ResizeObserver(() => {
            instance.width(element.clientWidth).height(element.clientHeight);
            bloom.current?.setSize(element.clientWidth, element.clientHeight);
          });
    observer?.observe(element);
    return () => {
      clearTimeout(bloomTimer);
      observer?.disconnect();
      instance._destructor();
      graph.current = null;
      bloom.current = null;
    };
  }, [data]);

  // Quality presets change the particles and forces in place and switch the bloom.
  useEffect(() => {
    const instance = graph.current;
    if (!instance) return;
    const preset = QUALITY_PRESETS[quality];
    instance
      .linkDirectionalParticles(preset.particles)
      .linkDirectionalParticleWidth(preset.particleWidth)
      .d3AlphaDecay(preset.alphaDecay)
      .warmupTicks(preset.warmupTicks)
      .cooldownTicks(preset.cooldownTicks);
    if (bloom.current) bloom.current.enabled = preset.bloom;
    else if (preset.bloom) {
      bloom.current = bloomPass(instance.width(), instance.height());
      instance.postProcessingComposer().addPass(bloom.current);
    }
  }, [quality]);

  // Highlight: the hovered node and its neighbours, else the search matches. Objects made later
  // by the layout take the current highlight through the ref.
  const hovered = useMemo(
    () => (data && hoveredId ? { id: hoveredId, around: new Set(neighbours(data.links, hoveredId).map((entry) => entry.id)) } : null),
    [data, hoveredId],
  );
  const focus = useRef<((id: string) => number) | null>(null);
  focus.current = hovered || matches ? (id: string) => nodeOpacity(id, hovered, matches) : null;
  useEffect(() => {
    for (const [id, list] of materials.current) {
      const opacity = nodeOpacity(id, hovered, matches);
      for (const material of list) material.opacity = opacity;
    }
  }, [hovered, matches]);

  // A new search with matches flies to the first of them.
  useEffect(() => {
    if (!matches || !graph.current) return;
    const first = graph.current.graphData().nodes.find((node) => matches.has(node.id));
    if (first) flyTo(first, [120, 36, 120], 600);
  }, [matches]);

  const chooseQuality = (next: Quality) => {
    localStorage.setItem(QUALITY_STORAGE_KEY, next);
    setOwnQuality(next);
    onQualityChange?.(next);
  };

  if (!data && read.failed) return <ReadFailure read={read} />;
  if (!data) return <div className="flex h-full items-center justify-center text-muted-foreground">加载记忆图谱...</div>;
  if (data.nodes.length === 0)
    return (
      <div className="flex h-full flex-col items-center justify-center gap-2 text-muted-foreground" data-testid="graph-empty">
        <p>暂无记忆图谱数据</p>
        <p className="text-xs">对话后将自动生成关系型记忆（当前记忆模式需为 mode2 或 auto）</p>
      </div>
    );

  const selected = selectedId ? layoutNode(selectedId) : undefined;

  return (
    <div className="relative h-full min-h-[300px] overflow-hidden rounded-lg" style={{ background: GRAPH_BACKGROUND }}>
      <div ref={container} className="absolute inset-0" data-testid="graph-canvas" />
      <div className="pointer-events-none absolute top-3 left-3 flex flex-col gap-1 text-xs text-white/80">
        <div className="flex gap-3">
          {Object.entries(NODE_TYPES).map(([type, meta]) => (
            <span key={type} className="flex items-center gap-1">
              <span className="inline-block h-2.5 w-2.5 rounded-full" style={{ background: meta.color }} />
              {meta.label}
            </span>
          ))}
        </div>
        <div>{`${data.meta.total_nodes} 节点 · ${data.meta.total_edges} 边 · ${data.meta.mode}`}</div>
        {matches && <div>{`搜索匹配: ${matches.size} 个节点`}</div>}
      </div>
      <div className="absolute top-3 right-3 flex gap-1" style={selected ? { right: 332 } : undefined}>
        {(Object.keys(QUALITY_PRESETS) as Quality[]).map((key) => (
          <button
            key={key}
            type="button"
            title={`画质: ${QUALITY_PRESETS[key].label}`}
            className={`rounded px-2 py-0.5 text-xs text-white ${key === quality ? "bg-white/30" : "bg-white/10"}`}
            onClick={() => chooseQuality(key)}
          >
            {QUALITY_PRESETS[key].label}
          </button>
        ))}
      </div>
      {selected && (
        <GraphDetailPanel node={selected} links={data.links} onSelect={select} onClose={() => setSelectedId(null)} />
      )}
    </div>
  );
}
