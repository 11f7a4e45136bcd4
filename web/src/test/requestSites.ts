// Every place in the page's source that sends a write (a request with a method other than GET),
// however it is reached: the write helper, a wrapper around it (a function whose path or method
// comes from its own parameters: its callers are the places), an alias or a namespace import of
// either, and a plain fetch with a method. Each place is said by its file, method and path, so the
// inventory of writes (test/writeInventory) can be matched against it. The source is read by
// TypeScript's parser alone: type checking would take a busy machine far too long.
import ts from "typescript";
import { encloses, sourceGraph, unwrap, type Fn, type Module, type SourceGraph } from "./sourceGraph";

/** A parameter of a function that encloses the call looked at, or a field of it. */
interface Marker {
  fn: Fn;
  index: number;
  field?: string;
}
/** A part of a path: text, anything (a base address, an id), or a marker. */
type Part = { text: string } | { any: true } | { marker: Marker };
type Alt = Part[];
/** A method: its name, anything, or what a marker gives (its `method` field with a fallback, or itself). */
type MethodPart = { method: string } | { any: true } | { marker: Marker; fallback?: string };

export interface WriteSite {
  file: string;
  line: number;
  method: string;
  /** The path as the source spells it, "*" where it does not fix it. */
  path: string;
  /** Matches a request's path. */
  pattern: RegExp;
}

/** A write the analysis cannot place: a failure of the inventory's test. */
export interface Unfollowed {
  file: string;
  line: number;
  why: string;
}

interface Context {
  module: Module;
  /** The call looked at: the parameters of the functions around it are markers. */
  site: ts.Node;
  /** Parameters bound to the arguments of a call followed into its callee. */
  bound: Map<ts.ParameterDeclaration, { arg: ts.Expression | undefined; at: Context }>;
  depth: number;
}

/** How a request function takes its address and method. */
interface Sender {
  url: (args: readonly ts.Expression[], at: Context) => Alt[];
  method: (args: readonly ts.Expression[], at: Context) => MethodPart[];
  /** The sender a wrapper's call goes through. */
  from?: Sender;
}

const MOST_ALTS = 24;
const DEEPEST = 14;
const ANY: Alt[] = [[{ any: true }]];

const cross = (a: Alt[], b: Alt[]): Alt[] => a.flatMap((left) => b.map((right) => [...left, ...right])).slice(0, MOST_ALTS);
/** A part of the path that names it: a "/" and a name. */
const namesPath = (part: Part) => "text" in part && /\/[A-Za-z_]/.test(part.text);

/** A function its callers name: a declaration, a const holding it, an object's or a class's member. */
function nameable(fn: Fn): boolean {
  if (ts.isFunctionDeclaration(fn) || ts.isMethodDeclaration(fn)) return true;
  return ts.isVariableDeclaration(fn.parent) || ts.isPropertyAssignment(fn.parent);
}

/** The markers that decide a path: after the part that names it and before its query, or anywhere when no part names it. */
function decidingMarkers(alt: Alt): Marker[] {
  const first = alt.findIndex(namesPath);
  const query = alt.findIndex((part) => "text" in part && part.text.includes("?"));
  return alt.flatMap((part, index) => ("marker" in part && (first === -1 || index > first) && (query === -1 || index <= query) ? [part.marker] : []));
}

function pathText(alt: Alt): string {
  const text = alt.map((part) => ("text" in part ? part.text : "*")).join("").split("?")[0];
  return text.slice(Math.max(0, text.search(/\/[A-Za-z_]/)));
}

function patternOf(alt: Alt): RegExp {
  const start = alt.findIndex(namesPath);
  let source = "";
  for (const [index, part] of alt.entries()) {
    if (index < start) continue;
    if (!("text" in part)) {
      source += ".*";
      continue;
    }
    let text = index === start ? part.text.slice(part.text.search(/\/[A-Za-z_]/)) : part.text;
    const query = text.indexOf("?");
    if (query !== -1) text = text.slice(0, query);
    source += text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    if (query !== -1) break;
  }
  return new RegExp(`^${source}(\\?.*)?$`);
}

export function writeSites(graph: SourceGraph = sourceGraph()): { sites: WriteSite[]; unfollowed: Unfollowed[] } {
  const { modules, lineOf, exported, bindingOf, namedAt, fnOf, returned } = graph;

  function bindCall(fn: Fn, args: readonly ts.Expression[], at: Context, into: Module): Context {
    const bound = new Map(at.bound);
    fn.parameters.forEach((parameter, index) => bound.set(parameter, { arg: args[index] ?? parameter.initializer, at }));
    return { module: into, site: at.site, bound, depth: at.depth + 1 };
  }

  // ---- values: a path, a field of an object, a method
  /** What a name is worth: a bound parameter's argument, a marker, a const's initializer. */
  function nameValue<T>(name: ts.Identifier, at: Context, read: (value: ts.Expression | undefined, there: Context) => T[], marker: (m: Marker) => T[]): T[] {
    const named = bindingOf(at.module, name, name.text);
    if (!named || !("node" in named)) return read(undefined, at);
    const node = named.node;
    if (ts.isParameter(node)) {
      const bound = at.bound.get(node);
      if (bound) return read(bound.arg, { ...bound.at, depth: at.depth + 1 });
      const fn = node.parent as Fn;
      // a callback's parameters (an arrow handed to map or to a prop) are anything: its callers cannot be followed
      if (ts.isIdentifier(node.name) && encloses(fn, at.site) && nameable(fn)) return marker({ fn, index: fn.parameters.indexOf(node) });
      return read(undefined, at);
    }
    if (ts.isVariableDeclaration(node) && ts.isIdentifier(node.name) && node.initializer && (node.parent.flags & ts.NodeFlags.Const) !== 0) {
      return read(node.initializer, { ...at, module: named.module, depth: at.depth + 1 });
    }
    return read(undefined, at);
  }

  function pathOf(expression: ts.Expression | undefined, at: Context): Alt[] {
    if (!expression || at.depth > DEEPEST) return ANY;
    const e = unwrap(expression);
    const deeper = { ...at, depth: at.depth + 1 };
    if (ts.isStringLiteral(e) || ts.isNoSubstitutionTemplateLiteral(e)) return [[{ text: e.text }]];
    // no address: nothing is sent with it
    if (e.kind === ts.SyntaxKind.NullKeyword || (ts.isIdentifier(e) && e.text === "undefined")) return [];
    if (ts.isTemplateExpression(e)) {
      let alts: Alt[] = [[{ text: e.head.text }]];
      for (const span of e.templateSpans) alts = cross(cross(alts, pathOf(span.expression, deeper)), [[{ text: span.literal.text }]]);
      return alts;
    }
    if (ts.isBinaryExpression(e) && e.operatorToken.kind === ts.SyntaxKind.PlusToken) return cross(pathOf(e.left, deeper), pathOf(e.right, deeper));
    if (ts.isConditionalExpression(e)) return [...pathOf(e.whenTrue, deeper), ...pathOf(e.whenFalse, deeper)].slice(0, MOST_ALTS);
    if (ts.isIdentifier(e)) return nameValue(e, at, pathOf, (marker) => [[{ marker }]]);
    if (ts.isPropertyAccessExpression(e)) return fieldOf(e.expression, e.name.text, at);
    if (ts.isCallExpression(e)) {
      const callee = namedAt(at.module, e.expression, 0);
      const fn = callee && "node" in callee ? fnOf(callee.node) : null;
      if (fn && callee && "node" in callee) {
        const values = returned(fn);
        if (values.length) return values.flatMap((value) => pathOf(value, bindCall(fn, e.arguments, at, callee.module))).slice(0, MOST_ALTS);
      }
    }
    return ANY;
  }

  /** The path held in the field `field` of an object: a literal, one a function gives back, a marker's field. */
  function fieldOf(owner: ts.Expression, field: string, at: Context): Alt[] {
    if (at.depth > DEEPEST) return ANY;
    const e = unwrap(owner);
    const deeper = { ...at, depth: at.depth + 1 };
    if (ts.isObjectLiteralExpression(e)) {
      for (const property of e.properties) {
        if (ts.isPropertyAssignment(property) && ts.isIdentifier(property.name) && property.name.text === field) return pathOf(property.initializer, deeper);
        if (ts.isShorthandPropertyAssignment(property) && property.name.text === field) return pathOf(property.name, deeper);
      }
      return ANY;
    }
    if (ts.isIdentifier(e)) {
      return nameValue(e, at, (value, there) => (value ? fieldOf(value, field, there) : ANY), (marker) => [[{ marker: { ...marker, field } }]]);
    }
    if (ts.isCallExpression(e)) {
      const callee = namedAt(at.module, e.expression, 0);
      const fn = callee && "node" in callee ? fnOf(callee.node) : null;
      if (fn && callee && "node" in callee) return returned(fn).flatMap((value) => fieldOf(value, field, bindCall(fn, e.arguments, at, callee.module)));
    }
    return ANY;
  }

  /** The method a request's options give (`init` of fetch, the write helper's `write`). */
  function methodOfInit(expression: ts.Expression | undefined, at: Context, fallback: string): MethodPart[] {
    if (!expression) return [{ method: fallback }];
    if (at.depth > DEEPEST) return [{ any: true }];
    const e = unwrap(expression);
    const deeper = { ...at, depth: at.depth + 1 };
    if (ts.isConditionalExpression(e)) return [...methodOfInit(e.whenTrue, deeper, fallback), ...methodOfInit(e.whenFalse, deeper, fallback)];
    if (ts.isObjectLiteralExpression(e)) {
      let found: MethodPart[] = [{ method: fallback }];
      for (const property of e.properties) {
        if (ts.isSpreadAssignment(property)) found = methodOfInit(property.expression, deeper, fallback);
        else if (property.name && ts.isIdentifier(property.name) && property.name.text === "method") {
          found = methodOf(ts.isPropertyAssignment(property) ? property.initializer : ts.isShorthandPropertyAssignment(property) ? property.name : undefined, deeper);
        }
      }
      return found;
    }
    if (ts.isCallExpression(e)) {
      const named = namedAt(at.module, e.expression, 0);
      if (named && "node" in named && named.module.file === "platform/writeRequest.ts") return methodOfInit(e.arguments[0], deeper, "POST");
      return [{ any: true }];
    }
    if (ts.isIdentifier(e)) return nameValue(e, at, (value, there) => (value ? methodOfInit(value, there, fallback) : [{ any: true }]), (marker) => [{ marker, fallback }]);
    return [{ any: true }];
  }

  function methodOf(expression: ts.Expression | undefined, at: Context): MethodPart[] {
    if (!expression || at.depth > DEEPEST) return [{ any: true }];
    const e = unwrap(expression);
    if (ts.isStringLiteral(e) || ts.isNoSubstitutionTemplateLiteral(e)) return [{ method: e.text.toUpperCase() }];
    if (ts.isConditionalExpression(e)) return [...methodOf(e.whenTrue, at), ...methodOf(e.whenFalse, at)];
    if (ts.isIdentifier(e)) return nameValue(e, at, methodOf, (marker) => [{ marker }]);
    return [{ any: true }];
  }

  // ---- the senders: the transports, then the wrappers found in the source
  const withInit = (urlAt: number, initAt: number, fallback: string): Sender => ({
    url: (args, at) => pathOf(args[urlAt], at),
    method: (args, at) => methodOfInit(args[initAt], at, fallback),
  });
  const posting = (url: (args: readonly ts.Expression[], at: Context) => Alt[]): Sender => ({ url, method: () => [{ method: "POST" }] });
  const GLOBAL_TRANSPORTS: Record<string, Sender> = {
    fetch: withInit(0, 1, "GET"),
    "window.fetch": withInit(0, 1, "GET"),
    "globalThis.fetch": withInit(0, 1, "GET"),
    "navigator.sendBeacon": posting((args, at) => pathOf(args[0], at)),
  };
  const SOURCE_TRANSPORTS: Record<string, Sender> = {
    "platform/api.ts#apiFetch": withInit(0, 1, "GET"),
    "platform/auth.ts#authFetch": withInit(0, 1, "GET"),
    "platform/system.ts#proxyFetch": withInit(0, 1, "GET"),
    "api/decode.ts#fetchJson": withInit(0, 2, "GET"),
    "api/backendWrite.ts#sendWrite": withInit(0, 1, "POST"),
    "api/backendWrite.ts#sendWriteDecoded": withInit(0, 2, "POST"),
    "api/backendWrite.ts#sendStep": withInit(0, 2, "POST"),
    "api/backendWrite.ts#postJson": posting((args, at) => pathOf(args[0], at)),
    "api/backendWrite.ts#postEnvEntries": posting((args, at) => cross(pathOf(args[0], at), [[{ text: "/api/config/env" }]])),
  };
  // the transports' insides send what their callers hand them
  const TRANSPORT_FILES = new Set(["api/backendWrite.ts", "api/decode.ts"]);
  const transportAt = new Map<ts.Node, Sender>();
  for (const [key, sender] of Object.entries(SOURCE_TRANSPORTS)) {
    const [file, name] = key.split("#");
    const found = modules.get(file) && exported(modules.get(file)!, name);
    if (!found || !("node" in found)) throw new Error(`the transport ${key} is not where the analysis looks for it`);
    transportAt.set(found.node, sender);
  }
  const insideTransport = (module: Module, node: ts.Node) =>
    TRANSPORT_FILES.has(module.file) || [...transportAt.keys()].some((transport) => transport.getSourceFile() === module.source && encloses(transport, node));

  const wrappers = new Map<Fn, Sender[]>();
  /** Wrappers that are an object's or a class's members, by name: `x.name(...)` calls them. */
  const members = new Map<string, Set<Fn>>();
  const memberName = (fn: Fn): string | null => {
    if (ts.isMethodDeclaration(fn) && ts.isIdentifier(fn.name)) return fn.name.text;
    if (ts.isPropertyAssignment(fn.parent) && ts.isIdentifier(fn.parent.name)) return fn.parent.name.text;
    return null;
  };

  function sendersOf(module: Module, call: ts.CallExpression): Sender[] {
    const callee = call.expression;
    const named = namedAt(module, callee, 0);
    if (named && "global" in named) return GLOBAL_TRANSPORTS[named.global] ? [GLOBAL_TRANSPORTS[named.global]] : [];
    if (named && "node" in named) {
      const transport = transportAt.get(named.node);
      if (transport) return [transport];
      const fn = fnOf(named.node);
      return (fn && wrappers.get(fn)) || [];
    }
    if (!named && ts.isPropertyAccessExpression(callee)) return [...(members.get(callee.name.text) ?? [])].flatMap((fn) => wrappers.get(fn) ?? []);
    return [];
  }

  interface Evaluated {
    urls: Alt[];
    methods: MethodPart[];
    /** The function whose parameters decide the path or the method: the call makes it a wrapper. */
    wrapper: Fn | null;
    /** Markers of more than one function decide it. */
    tangled: boolean;
  }

  function evaluate(module: Module, call: ts.CallExpression, sender: Sender): Evaluated {
    const at: Context = { module, site: call, bound: new Map(), depth: 0 };
    const urls = sender.url(call.arguments, at);
    const methods = sender.method(call.arguments, at);
    const deciding = [...urls.flatMap(decidingMarkers), ...methods.flatMap((method) => ("marker" in method ? [method.marker] : []))];
    const owners = [...new Set(deciding.map((marker) => marker.fn))];
    return { urls, methods, wrapper: owners.length === 1 ? owners[0] : null, tangled: owners.length > 1 };
  }

  /** A wrapper as a sender: its inner call's path and method, with its parameters bound to each caller's arguments. */
  function wrapperSender(fn: Fn, innerModule: Module, innerCall: ts.CallExpression, inner: Sender): Sender {
    return {
      from: inner,
      url: (args, at) => inner.url(innerCall.arguments, { ...bindCall(fn, args, at, innerModule) }),
      method: (args, at) => inner.method(innerCall.arguments, { ...bindCall(fn, args, at, innerModule) }),
    };
  }

  // Names that may stand for a sender: the transports', the wrappers', and whatever imports or
  // consts call one of those by another name. Only calls and references of such names are looked into.
  const candidates = new Set(["fetch", "sendBeacon", ...Object.keys(SOURCE_TRANSPORTS).map((key) => key.split("#")[1])]);
  const renames: { local: string; original: string }[] = [];
  const calls: { module: Module; call: ts.CallExpression }[] = [];
  const identifiers: { module: Module; node: ts.Identifier }[] = [];
  for (const module of modules.values()) {
    const visit = (node: ts.Node) => {
      if (ts.isCallExpression(node) && !insideTransport(module, node)) calls.push({ module, call: node });
      else if (ts.isIdentifier(node) && isReference(node)) identifiers.push({ module, node });
      if (ts.isImportSpecifier(node) || ts.isExportSpecifier(node)) renames.push({ local: node.name.text, original: (node.propertyName ?? node.name).text });
      if (ts.isImportClause(node) && node.name) renames.push({ local: node.name.text, original: "default" });
      if (ts.isVariableDeclaration(node) && ts.isIdentifier(node.name) && node.initializer) {
        const initializer = unwrap(node.initializer);
        const original = ts.isIdentifier(initializer) ? initializer.text : ts.isPropertyAccessExpression(initializer) ? initializer.name.text : null;
        if (original) renames.push({ local: node.name.text, original });
      }
      ts.forEachChild(node, visit);
    };
    visit(module.source);
  }
  const addCandidate = (name: string) => {
    if (candidates.has(name)) return;
    candidates.add(name);
    for (const rename of renames) if (rename.original === name) addCandidate(rename.local);
  };
  for (const name of [...candidates]) for (const rename of renames) if (rename.original === name) addCandidate(rename.local);
  const calleeName = (call: ts.CallExpression) => {
    const callee = unwrap(call.expression);
    return ts.isIdentifier(callee) ? callee.text : ts.isPropertyAccessExpression(callee) ? callee.name.text : "";
  };
  const mayCall = () => calls.filter(({ call }) => candidates.has(calleeName(call)));

  // wrappers are found until no new one turns up: a wrapper's caller may wrap it again
  const wrapped = new Map<ts.CallExpression, Set<Sender>>();
  for (let round = 0; round < 12; round += 1) {
    let grew = false;
    for (const { module, call } of mayCall()) {
      for (const sender of sendersOf(module, call)) {
        if (wrapped.get(call)?.has(sender)) continue;
        const found = evaluate(module, call, sender);
        if (!found.wrapper) continue;
        wrapped.set(call, new Set([...(wrapped.get(call) ?? []), sender]));
        wrappers.set(found.wrapper, [...(wrappers.get(found.wrapper) ?? []), wrapperSender(found.wrapper, module, call, sender)]);
        const name = memberName(found.wrapper);
        if (name) members.set(name, new Set([...(members.get(name) ?? []), found.wrapper]));
        const own = name ?? fnName(found.wrapper);
        if (own) addCandidate(own);
        if (isDefaultExport(found.wrapper)) addCandidate("default");
        grew = true;
      }
    }
    if (!grew) break;
  }

  // ---- the places
  const sites: WriteSite[] = [];
  const unfollowed: Unfollowed[] = [];
  const seen = new Set<string>();
  for (const { module, call } of mayCall()) {
    for (const sender of sendersOf(module, call)) {
      if (wrapped.get(call)?.has(sender)) continue;
      const found = evaluate(module, call, sender);
      const line = lineOf(module, call);
      if (found.tangled) unfollowed.push({ file: module.file, line, why: "a write whose path is decided by the parameters of more than one function" });
      for (const method of found.methods) {
        if ("method" in method && method.method === "GET") continue;
        if (!("method" in method)) {
          unfollowed.push({ file: module.file, line, why: "a request whose method cannot be told" });
          continue;
        }
        for (const alt of found.urls) {
          const path = pathText(alt);
          if (!alt.some(namesPath)) {
            unfollowed.push({ file: module.file, line, why: `a ${method.method} whose path cannot be told ("${path}")` });
            continue;
          }
          const key = `${module.file}:${line}:${method.method}:${path}`;
          if (seen.has(key)) continue;
          seen.add(key);
          sites.push({ file: module.file, line, method: method.method, path, pattern: patternOf(alt) });
        }
      }
    }
  }

  // a wrapper handed on as a value is called where the analysis cannot follow it
  const wrapperFns = new Set(wrappers.keys());
  for (const { module, node } of identifiers) {
    if (!candidates.has(node.text) || insideTransport(module, node)) continue;
    const named = namedAt(module, node, 0);
    const fn = named && "node" in named ? fnOf(named.node) : null;
    if (fn && wrapperFns.has(fn)) unfollowed.push({ file: module.file, line: lineOf(module, node), why: `the write wrapper ${node.text} handed on as a value` });
  }
  return { sites, unfollowed };
}

/** The name a function is declared or held under. */
function fnName(fn: Fn): string | null {
  if (ts.isFunctionDeclaration(fn) && fn.name) return fn.name.text;
  if (ts.isVariableDeclaration(fn.parent) && ts.isIdentifier(fn.parent.name)) return fn.parent.name.text;
  return null;
}

function isDefaultExport(fn: Fn): boolean {
  const holder = ts.isVariableDeclaration(fn.parent) ? fn.parent.parent.parent : fn;
  return ts.canHaveModifiers(holder) && (ts.getModifiers(holder)?.some((modifier) => modifier.kind === ts.SyntaxKind.DefaultKeyword) ?? false);
}

/** An identifier that reads a value: not a callee, a declared name, a member name or part of an import or export. */
function isReference(node: ts.Identifier): boolean {
  const parent = node.parent;
  if (ts.isCallExpression(parent) && parent.expression === node) return false;
  if (ts.isPropertyAccessExpression(parent) && parent.name === node) return false;
  if (ts.isPropertyAssignment(parent) && parent.name === node) return false;
  if ((ts.isVariableDeclaration(parent) || ts.isFunctionDeclaration(parent) || ts.isFunctionExpression(parent) || ts.isParameter(parent) || ts.isMethodDeclaration(parent) || ts.isBindingElement(parent)) && parent.name === node) return false;
  if (ts.isImportSpecifier(parent) || ts.isExportSpecifier(parent) || ts.isImportClause(parent) || ts.isNamespaceImport(parent)) return false;
  if (ts.isJsxAttribute(parent) || ts.isTypeReferenceNode(parent) || ts.isQualifiedName(parent)) return false;
  return true;
}
