// Every field of the page the user types into, however it is made: an <input> of a kind that
// takes text, a <textarea>, an element made editable (by its attribute in any spelling, by props
// spread onto it, by the DOM property or attribute set on it, or by the document's design mode),
// such elements made by createElement (the DOM's or React's) or written as markup, and a component
// that renders one of these for its caller (the field's value or change comes from the
// component's parameters, or the component hands its props on to an element): each use of such a
// component is a field where it is used, and its own inner element is not counted again. Counted
// per source file from the parsed source, so a comment that names a tag counts nothing; what could
// make a field but cannot be told (a tag or an attribute named at run time, props or markup that
// cannot be read) is reported instead.
import ts from "typescript";
import { isFn, memberName, propertyName, sourceGraph, unwrap, type Fn, type Module, type SourceGraph } from "./sourceGraph";

/** Kinds of <input> that take no typed text. */
const NOT_TYPED = new Set(["file", "checkbox", "radio", "hidden", "range", "color", "button", "submit", "reset", "image"]);
/** The attributes through which a caller drives an element's text. */
const DRIVING = new Set(["value", "defaultValue", "onChange", "onInput"]);
/** The properties that put markup into the page. */
const MARKUP = new Set(["innerHTML", "outerHTML"]);
/** Markup that holds a field. */
const MARKUP_FIELD = /<textarea\b|<input\b(?![^>]*\btype\s*=\s*["']?(?:file|checkbox|radio|hidden|range|color|button|submit|reset|image)\b)|\bcontenteditable\b(?!\s*=\s*["']?false)/i;

type Tag = ts.JsxOpeningElement | ts.JsxSelfClosingElement;

const isEditableName = (name: string | null) => name?.toLowerCase() === "contenteditable";
const textOf = (e: ts.Expression | undefined) => (e && (ts.isStringLiteral(unwrap(e)) || ts.isNoSubstitutionTemplateLiteral(unwrap(e))) ? (unwrap(e) as ts.StringLiteral).text : null);

/** Whether a value given to contentEditable turns editing on: anything but false, "false" and "inherit". */
function turnsOn(value: ts.Expression | undefined): boolean {
  if (!value) return true;
  const e = unwrap(value);
  if (e.kind === ts.SyntaxKind.FalseKeyword) return false;
  const text = textOf(e);
  return text === null || !["false", "inherit"].includes(text.toLowerCase());
}

/** A JSX attribute's value as an expression (undefined for a bare attribute, which is true). */
function attributeValue(attribute: ts.JsxAttribute): ts.Expression | undefined {
  const value = attribute.initializer;
  if (!value) return undefined;
  return ts.isJsxExpression(value) ? value.expression : (value as ts.Expression);
}

/** A name or a field of one (`props.value`, `props["value"]`), nothing computed from it. */
function partOfAName(expression: ts.Expression): boolean {
  const e = unwrap(expression);
  if (ts.isIdentifier(e)) return true;
  return (ts.isPropertyAccessExpression(e) || ts.isElementAccessExpression(e)) && partOfAName(e.expression);
}


export interface Unplaced {
  file: string;
  line: number;
  why: string;
}

export function fieldSites(graph: SourceGraph = sourceGraph()): { counts: Map<string, number>; unplaced: Unplaced[] } {
  const { lineOf, bindingOf, namedAt, fnOf, all } = graph;
  const counts = new Map<string, number>();
  const count = (module: Module, fields = 1) => fields && counts.set(module.file, (counts.get(module.file) ?? 0) + fields);
  const unplaced: Unplaced[] = [];
  const refuse = (module: Module, node: ts.Node, why: string) => unplaced.push({ file: module.file, line: lineOf(module, node), why });

  const components = new Map<ts.Node, Fn | null>();
  /** The component a node is part of: the outermost function around it. */
  function componentOf(node: ts.Node): Fn | null {
    if (components.has(node)) return components.get(node)!;
    let found: Fn | null = null;
    for (let up = node.parent; up; up = up.parent) if (isFn(up)) found = up;
    components.set(node, found);
    return found;
  }

  const tags: { module: Module; tag: Tag }[] = [
    ...all(ts.SyntaxKind.JsxOpeningElement).map(({ module, node }) => ({ module, tag: node as Tag })),
    ...all(ts.SyntaxKind.JsxSelfClosingElement).map(({ module, node }) => ({ module, tag: node as Tag })),
  ];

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

  // ---- props handed to an element as an object: whether they turn editing on
  /** Object literals read as props (spread onto an element or handed to createElement): counted there, not again on their own. */
  const readAsProps = new Set<ts.Node>();
  type Editable = "on" | "off" | "params" | "unknown";
  const worst = (a: Editable, b: Editable): Editable => {
    const rank: Editable[] = ["off", "params", "on", "unknown"];
    return rank[Math.max(rank.indexOf(a), rank.indexOf(b))];
  };
  /** Whether the props an expression holds make an element editable; "params" where they are the component's own props handed on. */
  function editableProps(module: Module, expression: ts.Expression, depth = 0): Editable {
    const e = unwrap(expression);
    if (depth > 8) return "unknown";
    if (ts.isConditionalExpression(e)) return worst(editableProps(module, e.whenTrue, depth + 1), editableProps(module, e.whenFalse, depth + 1));
    if (ts.isObjectLiteralExpression(e)) {
      readAsProps.add(e);
      let found: Editable = "off";
      for (const property of e.properties) {
        if (ts.isSpreadAssignment(property)) found = worst(found, editableProps(module, property.expression, depth + 1));
        else if (ts.isPropertyAssignment(property) || ts.isShorthandPropertyAssignment(property)) {
          const name = propertyName(property.name);
          if (name === null) found = worst(found, "unknown");
          else if (isEditableName(name)) found = worst(found, turnsOn(ts.isPropertyAssignment(property) ? property.initializer : property.name) ? "on" : "off");
        } else if (isEditableName(propertyName(property.name)) || propertyName(property.name) === null) found = worst(found, "unknown");
      }
      return found;
    }
    if (e.kind === ts.SyntaxKind.NullKeyword || (ts.isIdentifier(e) && e.text === "undefined")) return "off";
    if (ts.isIdentifier(e)) {
      const named = bindingOf(module, e, e.text);
      if (!named || !("node" in named)) return "unknown";
      const node = named.node;
      const fn = componentOf(e);
      if (fn && fromParams(module, e, fn)) return "params";
      if (ts.isVariableDeclaration(node) && ts.isIdentifier(node.name) && node.initializer && (node.parent.flags & ts.NodeFlags.Const) !== 0) {
        return editableProps(named.module, node.initializer, depth + 1);
      }
      return "unknown";
    }
    const fn = componentOf(e);
    if (fn && partOfAName(e) && fromParams(module, e, fn)) return "params";
    return "unknown";
  }

  /** Whether a tag's attributes turn editing on (any spelling, or props spread onto it). */
  function editableTag(module: Module, tag: Tag): Editable {
    let found: Editable = "off";
    for (const property of tag.attributes.properties) {
      if (ts.isJsxSpreadAttribute(property)) found = worst(found, editableProps(module, property.expression));
      else if (ts.isIdentifier(property.name) && isEditableName(property.name.text)) found = worst(found, turnsOn(attributeValue(property)) ? "on" : "off");
    }
    return found;
  }

  const attribute = (tag: Tag, name: string) =>
    tag.attributes.properties.find((property): property is ts.JsxAttribute => ts.isJsxAttribute(property) && ts.isIdentifier(property.name) && property.name.text.toLowerCase() === name.toLowerCase());

  const intrinsic = (tag: Tag) => ts.isIdentifier(tag.tagName) && /^[a-z]/.test(tag.tagName.text);

  /** Whether an element of this name, with this `type`, takes typed text by what it is. */
  const typedElement = (tagName: string, type: string | null) => {
    const name = tagName.toLowerCase();
    return name === "textarea" || (name === "input" && !(type !== null && NOT_TYPED.has(type.toLowerCase())));
  };

  const typedTags = new Map<Tag, boolean>();
  /** Whether an intrinsic element takes typed text. */
  function typedIntrinsic(module: Module, tag: Tag): boolean {
    if (typedTags.has(tag)) return typedTags.get(tag)!;
    const type = intrinsic(tag) ? attribute(tag, "type") : undefined;
    const typed = intrinsic(tag) && (typedElement((tag.tagName as ts.Identifier).text, type ? textOf(attributeValue(type)) : null) || editableTag(module, tag) === "on");
    typedTags.set(tag, typed);
    return typed;
  }

  /** The function a component's tag names (through memo and forwardRef), or null. */
  const componentsAt = new Map<Tag, Fn | null>();
  const componentAt = (module: Module, tag: Tag): Fn | null => {
    if (!componentsAt.has(tag)) componentsAt.set(tag, findComponentAt(module, tag));
    return componentsAt.get(tag)!;
  };
  const findComponentAt = (module: Module, tag: Tag): Fn | null => {
    if (intrinsic(tag)) return null;
    const named = ts.isIdentifier(tag.tagName) || ts.isPropertyAccessExpression(tag.tagName) ? namedAt(module, tag.tagName as ts.Expression, 0) : null;
    if (!named || !("node" in named)) return null;
    const direct = fnOf(named.node);
    if (direct) return direct;
    const init = ts.isVariableDeclaration(named.node) && named.node.initializer ? unwrap(named.node.initializer) : null;
    const wrapped = init && ts.isCallExpression(init) ? init.arguments[0] : undefined;
    return wrapped && isFn(wrapped) ? wrapped : null;
  };

  // components that hand their own props on to an element: a caller's contentEditable reaches it
  const forwarding = new Set<Fn>();
  for (const { module, tag } of tags) {
    if (!intrinsic(tag)) continue;
    const editable = editableTag(module, tag);
    if (editable === "params") forwarding.add(componentOf(tag)!);
    else if (editable === "unknown") refuse(module, tag, "props spread onto an element that cannot be told");
  }
  /** Whether a component's element is made editable by its caller, the component handing its props on to an element. */
  const editableUse = (module: Module, tag: Tag) => {
    const fn = componentAt(module, tag);
    return fn !== null && forwarding.has(fn) && editableTag(module, tag) === "on";
  };
  for (const { module, tag } of tags) {
    if (!intrinsic(tag) && editableTag(module, tag) === "on" && !componentAt(module, tag)) refuse(module, tag, "an element made editable by a component the analysis cannot see into");
  }

  /**
   * Whether a field's text comes from its component's caller: its value or its change takes the
   * component's parameters (for an element, also everything spread onto it).
   */
  const driven = (module: Module, tag: Tag, fn: Fn): boolean =>
    tag.attributes.properties.some((property) => {
      if (ts.isJsxSpreadAttribute(property)) return typedIntrinsic(module, tag) && fromParams(module, property.expression, fn);
      const name = ts.isIdentifier(property.name) ? property.name.text : "";
      return DRIVING.has(name) && property.initializer !== undefined && fromParams(module, property.initializer, fn);
    });

  // a component is a field for its caller when a field in it is driven by its parameters; found
  // until no new one turns up, since such a component's own caller may drive it again
  const fieldComponents = new Set<Fn>();
  const ownField = (module: Module, tag: Tag) => typedIntrinsic(module, tag) || editableUse(module, tag);
  const isField = (module: Module, tag: Tag) => ownField(module, tag) || fieldComponents.has(componentAt(module, tag)!);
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
    if (ownField(module, tag)) return 1;
    const fn = componentAt(module, tag)!;
    if (seen.has(fn)) return 0;
    if (!weights.has(fn)) weights.set(fn, (drivenTags.get(fn) ?? []).reduce((sum, inner) => sum + fieldsOf(inner.module, inner.tag, new Set([...seen, fn])), 0));
    return weights.get(fn)!;
  };

  // a field component's own fields are counted where the component is used; one no element uses
  // (handed on, or not used yet) is counted where it is written
  const used = new Set(tags.map(({ module, tag }) => componentAt(module, tag)));
  for (const { module, tag } of tags) {
    if (!isField(module, tag)) continue;
    const fn = componentOf(tag);
    if (fn && fieldComponents.has(fn) && used.has(fn) && driven(module, tag, fn)) continue;
    count(module, fieldsOf(module, tag, new Set()));
  }

  // ---- fields made outside JSX
  /** The type an element held in a variable is given (`input.type = "file"`, `setAttribute("type", …)`). */
  const typesSet = new Map<ts.Node, string | null>();
  const holder = (module: Module, target: ts.Expression): ts.Node | null => {
    const e = unwrap(target);
    if (!ts.isIdentifier(e)) return null;
    const named = bindingOf(module, e, e.text);
    return named && "node" in named ? named.node : null;
  };

  // DOM properties: el.contentEditable = …, document.designMode = "on", el.innerHTML = markup
  for (const { module, node } of all(ts.SyntaxKind.BinaryExpression)) {
    if (node.operatorToken.kind !== ts.SyntaxKind.EqualsToken) continue;
    const left = unwrap(node.left);
    if (!ts.isPropertyAccessExpression(left) && !ts.isElementAccessExpression(left)) continue;
    const member = memberName(left);
    if (member === null) continue;
    if (isEditableName(member)) {
      if (turnsOn(node.right)) count(module);
    } else if (member === "designMode") {
      if (textOf(node.right)?.toLowerCase() !== "off") count(module);
    } else if (MARKUP.has(member)) markup(module, node, node.right);
    else if (member === "type") {
      const owner = holder(module, left.expression);
      if (owner) typesSet.set(owner, textOf(node.right));
    }
  }

  /** Markup put into the page: a field when it holds one, refused when it cannot be read. */
  function markup(module: Module, node: ts.Node, value: ts.Expression | undefined) {
    const e = value && unwrap(value);
    const text = textOf(e);
    if (text !== null) {
      if (MARKUP_FIELD.test(text)) count(module);
    } else if (e && ts.isTemplateExpression(e)) {
      const whole = [e.head.text, ...e.templateSpans.map((span) => span.literal.text)].join(" ");
      if (MARKUP_FIELD.test(whole)) count(module);
      else refuse(module, node, "markup whose content cannot be told");
    } else refuse(module, node, "markup whose content cannot be told");
  }

  // calls: setAttribute, markup added, createElement (the DOM's and React's), Object.assign
  const created: { module: Module; name: string; holder: ts.Node | null }[] = [];
  const isDocument = (module: Module, callee: ts.Expression) => {
    const named = namedAt(module, callee, 0);
    return named !== null && "global" in named && named.global.startsWith("document.");
  };
  for (const { module, node } of all(ts.SyntaxKind.CallExpression)) {
    const callee = unwrap(node.expression);
    const member = ts.isIdentifier(callee) ? callee.text : memberName(callee);
    const [first, second] = node.arguments;
    if (member === "setAttribute" || member === "toggleAttribute") {
      const name = textOf(first);
      if (name === null) refuse(module, node, "an attribute set by a name that cannot be told");
      else if (isEditableName(name) && (member === "toggleAttribute" || turnsOn(second))) count(module);
      else if (name.toLowerCase() === "type" && !ts.isIdentifier(callee)) {
        const owner = holder(module, (callee as ts.PropertyAccessExpression).expression);
        if (owner) typesSet.set(owner, textOf(second));
      }
    } else if (member === "insertAdjacentHTML") markup(module, node, second);
    else if (member === "createContextualFragment" || member === "setHTMLUnsafe") markup(module, node, first);
    else if ((member === "write" || member === "writeln") && isDocument(module, callee)) markup(module, node, first);
    else if (member === "createElement" || member === "createElementNS" || member === "jsx" || member === "jsxs" || member === "jsxDEV") {
      const named = namedAt(module, callee, 0);
      const react = named !== null && "global" in named && /^react(?:\/jsx-(?:dev-)?runtime)?(?:#default)?[#.](?:createElement|jsxs?|jsxDEV)$/.test(named.global);
      // any other createElement not of the page's own source makes a DOM element
      const dom = !react && member.startsWith("createElement") && !(named && "node" in named);
      if (!dom && !react) continue;
      const tag = member === "createElementNS" ? second : first;
      const name = textOf(tag);
      // React's may make a component, named by what holds it
      if (name === null && !(react && tag && (ts.isIdentifier(unwrap(tag)) || ts.isPropertyAccessExpression(unwrap(tag))))) refuse(module, node, "an element made by a name that cannot be told");
      if (name === null) continue;
      const props = react ? second : undefined;
      if (!props) {
        const parent = node.parent;
        created.push({ module, name, holder: dom && ts.isVariableDeclaration(parent) && parent.initializer === node ? parent : null });
        continue;
      }
      const editable = editableProps(module, props);
      if (editable === "unknown") refuse(module, node, "props handed to an element that cannot be told");
      const type = ts.isObjectLiteralExpression(unwrap(props)) ? (unwrap(props) as ts.ObjectLiteralExpression).properties.find((p) => propertyName(p.name) === "type") : undefined;
      if (editable === "on" || typedElement(name, type && ts.isPropertyAssignment(type) ? textOf(type.initializer) : null)) count(module);
    } else if (member === "assign" && ts.isPropertyAccessExpression(callee) && ts.isIdentifier(callee.expression) && callee.expression.text === "Object") {
      for (const source of node.arguments.slice(1)) {
        const editable = ts.isObjectLiteralExpression(unwrap(source)) ? editableProps(module, source) : "off";
        if (editable === "on") count(module);
      }
    }
  }
  for (const { module, name, holder: element } of created) {
    if (typedElement(name, element && typesSet.has(element) ? (typesSet.get(element) ?? "text") : null)) count(module);
  }

  // props objects that turn editing on and are read nowhere above: handed on some other way
  for (const { module, node } of all(ts.SyntaxKind.ObjectLiteralExpression)) {
    if (readAsProps.has(node)) continue;
    for (const property of node.properties) {
      if (ts.isPropertyAssignment(property) && isEditableName(propertyName(property.name)) && turnsOn(property.initializer)) {
        refuse(module, property, "an editable element's props handed on where they cannot be followed");
      }
    }
  }
  return { counts, unplaced };
}
