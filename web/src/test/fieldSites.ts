// Every field of the page the user types into, however it is reached: an <input> of a kind that
// takes text, a <textarea>, an element made editable, and a component that renders one of these
// for its caller (the field's value or change comes from the component's parameters): each use of
// such a component is a field where it is used, and its own inner element is not counted again.
// Counted per source file from the parsed source, so a comment that names a tag counts nothing.
import ts from "typescript";
import { isFn, sourceGraph, unwrap, type Fn, type Module, type SourceGraph } from "./sourceGraph";

/** Kinds of <input> that take no typed text. */
const NOT_TYPED = new Set(["file", "checkbox", "radio", "hidden", "range", "color", "button", "submit", "reset", "image"]);
/** The attributes through which a caller drives an element's text. */
const DRIVING = new Set(["value", "defaultValue", "onChange", "onInput"]);

type Tag = ts.JsxOpeningElement | ts.JsxSelfClosingElement;

const attribute = (tag: Tag, name: string) =>
  tag.attributes.properties.find((property): property is ts.JsxAttribute => ts.isJsxAttribute(property) && ts.isIdentifier(property.name) && property.name.text === name);

/** Whether an intrinsic element takes typed text. */
function typedIntrinsic(tag: Tag): boolean {
  if (!ts.isIdentifier(tag.tagName)) return false;
  const name = tag.tagName.text;
  const editable = attribute(tag, "contentEditable");
  if (editable && !(editable.initializer && ts.isJsxExpression(editable.initializer) && editable.initializer.expression?.kind === ts.SyntaxKind.FalseKeyword)) return true;
  if (name === "textarea") return true;
  if (name !== "input") return false;
  const type = attribute(tag, "type")?.initializer;
  return !(type && ts.isStringLiteral(type) && NOT_TYPED.has(type.text));
}

/** A name or a field of one (`props.value`, `props["value"]`), nothing computed from it. */
function partOfAName(expression: ts.Expression): boolean {
  const e = unwrap(expression);
  if (ts.isIdentifier(e)) return true;
  return (ts.isPropertyAccessExpression(e) || ts.isElementAccessExpression(e)) && partOfAName(e.expression);
}

/** The component a function is part of: the outermost function around it. */
function componentOf(node: ts.Node): Fn | null {
  let found: Fn | null = null;
  for (let up = node.parent; up; up = up.parent) if (isFn(up)) found = up;
  return found;
}

export function fieldCounts(graph: SourceGraph = sourceGraph()): Map<string, number> {
  const { modules, bindingOf, namedAt, fnOf } = graph;

  const tags: { module: Module; tag: Tag }[] = [];
  for (const module of modules.values()) {
    if (!module.file.endsWith(".tsx")) continue;
    const visit = (node: ts.Node) => {
      if (ts.isJsxOpeningElement(node) || ts.isJsxSelfClosingElement(node)) tags.push({ module, tag: node });
      ts.forEachChild(node, visit);
    };
    visit(module.source);
  }

  /** The function a component's tag names (through memo and forwardRef), or null. */
  const componentAt = (module: Module, tag: Tag): Fn | null => {
    if (ts.isIdentifier(tag.tagName) && /^[a-z]/.test(tag.tagName.text)) return null;
    const named = ts.isIdentifier(tag.tagName) || ts.isPropertyAccessExpression(tag.tagName) ? namedAt(module, tag.tagName as ts.Expression, 0) : null;
    if (!named || !("node" in named)) return null;
    const direct = fnOf(named.node);
    if (direct) return direct;
    const init = ts.isVariableDeclaration(named.node) && named.node.initializer ? unwrap(named.node.initializer) : null;
    const wrapped = init && ts.isCallExpression(init) ? init.arguments[0] : undefined;
    return wrapped && isFn(wrapped) ? wrapped : null;
  };

  /** Whether `expression` takes a value from the parameters of `fn`: directly, or through a local that is a part of one (`const { value } = props`). */
  const fromParams = (module: Module, expression: ts.Node, fn: Fn, depth = 0): boolean => {
    if (depth > 6) return false;
    let found = false;
    const visit = (node: ts.Node) => {
      if (found) return;
      if (ts.isIdentifier(node) && !(ts.isPropertyAccessExpression(node.parent) && node.parent.name === node)) {
        const named = bindingOf(module, node, node.text);
        if (named && "node" in named) {
          let declaration: ts.Node = named.node;
          while (ts.isBindingElement(declaration) || ts.isObjectBindingPattern(declaration) || ts.isArrayBindingPattern(declaration)) declaration = declaration.parent;
          if (ts.isParameter(declaration) && declaration.parent === fn) found = true;
          else if (ts.isVariableDeclaration(declaration) && declaration.initializer && declaration.pos > fn.pos && declaration.end < fn.end && partOfAName(declaration.initializer)) {
            found = fromParams(module, declaration.initializer, fn, depth + 1);
          }
        }
      }
      ts.forEachChild(node, visit);
    };
    visit(expression);
    return found;
  };

  /**
   * Whether a field's text comes from its component's caller: its value or its change takes the
   * component's parameters (for an element, also everything spread onto it).
   */
  const driven = (module: Module, tag: Tag, fn: Fn): boolean =>
    tag.attributes.properties.some((property) => {
      if (ts.isJsxSpreadAttribute(property)) return typedIntrinsic(tag) && fromParams(module, property.expression, fn);
      const name = ts.isIdentifier(property.name) ? property.name.text : "";
      return DRIVING.has(name) && property.initializer !== undefined && fromParams(module, property.initializer, fn);
    });

  // a component is a field for its caller when a field in it is driven by its parameters; found
  // until no new one turns up, since such a component's own caller may drive it again
  const fieldComponents = new Set<Fn>();
  const isField = (module: Module, tag: Tag) => typedIntrinsic(tag) || fieldComponents.has(componentAt(module, tag)!);
  for (let round = 0; round < 10; round += 1) {
    let grew = false;
    for (const { module, tag } of tags) {
      const fn = componentOf(tag);
      if (!fn || fieldComponents.has(fn) || !isField(module, tag)) continue;
      if (driven(module, tag, fn)) {
        fieldComponents.add(fn);
        grew = true;
      }
    }
    if (!grew) break;
  }

  // what a field component's caller gets: the fields it drives, each of its own inner components' counted whole
  const drivenTags = new Map<Fn, { module: Module; tag: Tag }[]>();
  for (const entry of tags) {
    const fn = componentOf(entry.tag);
    if (fn && fieldComponents.has(fn) && isField(entry.module, entry.tag) && driven(entry.module, entry.tag, fn)) drivenTags.set(fn, [...(drivenTags.get(fn) ?? []), entry]);
  }
  const weights = new Map<Fn, number>();
  const fieldsOf = (module: Module, tag: Tag, seen: Set<Fn>): number => {
    if (typedIntrinsic(tag)) return 1;
    const fn = componentAt(module, tag)!;
    if (seen.has(fn)) return 0;
    if (!weights.has(fn)) weights.set(fn, (drivenTags.get(fn) ?? []).reduce((sum, inner) => sum + fieldsOf(inner.module, inner.tag, new Set([...seen, fn])), 0));
    return weights.get(fn)!;
  };

  const counts = new Map<string, number>();
  for (const { module, tag } of tags) {
    if (!isField(module, tag)) continue;
    const fn = componentOf(tag);
    // a field component's own fields are counted where the component is used
    if (fn && fieldComponents.has(fn) && driven(module, tag, fn)) continue;
    counts.set(module.file, (counts.get(module.file) ?? 0) + fieldsOf(module, tag, new Set()));
  }
  return counts;
}
