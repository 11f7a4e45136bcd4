// Three.js objects of the memory graph: spheres sharing one geometry per radius, glow sprites, bloom.
import * as THREE from "three";
import { UnrealBloomPass } from "three/examples/jsm/postprocessing/UnrealBloomPass.js";
import { nodeBaseOpacity, nodeColor, nodeRadius, type GraphNode } from "./graphModel";

const geometries = new Map<number, THREE.SphereGeometry>();
let glowTexture: THREE.Texture | null | undefined;

function sphere(radius: number): THREE.SphereGeometry {
  let geometry = geometries.get(radius);
  if (!geometry) {
    geometry = new THREE.SphereGeometry(radius, 10, 10);
    geometries.set(radius, geometry);
  }
  return geometry;
}

function glow(): THREE.Texture | null {
  if (glowTexture !== undefined) return glowTexture;
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 64;
  const context = canvas.getContext("2d");
  if (!context) return (glowTexture = null);
  const gradient = context.createRadialGradient(32, 32, 0, 32, 32, 32);
  gradient.addColorStop(0, "rgba(255,255,255,1)");
  gradient.addColorStop(1, "rgba(255,255,255,0)");
  context.fillStyle = gradient;
  context.fillRect(0, 0, 64, 64);
  glowTexture = new THREE.CanvasTexture(canvas);
  return glowTexture;
}

/** The node's object and the materials whose opacity the highlight changes. */
export function nodeObject(node: GraphNode): { object: THREE.Object3D; materials: THREE.Material[] } {
  const color = nodeColor(node.node_type);
  const radius = nodeRadius(node.importance);
  const material = new THREE.MeshLambertMaterial({ color, transparent: true, opacity: nodeBaseOpacity(node.node_type) });
  const group = new THREE.Group();
  group.add(new THREE.Mesh(sphere(radius), material));
  const texture = node.importance >= 0.6 ? glow() : null;
  if (texture) {
    const sprite = new THREE.Sprite(
      new THREE.SpriteMaterial({ map: texture, color, transparent: true, opacity: 0.25, blending: THREE.AdditiveBlending, depthWrite: false }),
    );
    sprite.scale.set(4 * radius, 4 * radius, 1);
    group.add(sprite);
  }
  return { object: group, materials: [material] };
}

export function bloomPass(width: number, height: number): UnrealBloomPass {
  return new UnrealBloomPass(new THREE.Vector2(width, height), 1.2, 0.5, 0.15);
}
