// Every place in the page's source that sends a write (a request with a method other than GET),
// however it is reached. A request leaves the page by fetch (called, aliased, bound, through
// .call or .apply, or handed a Request), by a Request made with a method, by an XMLHttpRequest
// opened with one, by a beacon, by a form that posts, or by the shell's relay commands; and by
// the write helper, a wrapper around any of these (a function whose path or method comes from its
// own parameters: its callers are the places), an alias or a namespace import of either. Each
// place is said by its file, method and path, so the inventory of writes (test/writeInventory)
// can be matched against it; a sender handed on where the analysis cannot follow it, or a write
// whose method or path it cannot tell, is reported instead. The source is read by TypeScript's
// parser alone: type checking would take a busy machine far too long.
import ts from "typescript";
import { boundFunction, encloses, memberName, propertyName, sourceGraph, unwrap, type Fn, type Module, type Named, type SourceGraph } from "./sourceGraph";

/** A parameter of a function that encloses the call looked at, and the fields taken of it. */
interface Marker {
  fn: Fn;
  index: number;
  path: string[];
}
/** A part of a path: text, anything (a base address, an id), or a marker. */
type Part = { text: string } | { any: true } | { marker: Marker };
type Alt = Part[];
/** A method: its name, anything (and why), or what a marker gives. */
type MethodPart = { method: string } | { any: true; why?: string } | { marker: Marker };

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
  bound: Map<ts.ParameterDeclaration, { arg: Arg; at: Context }>;
  depth: number;
}

/** An argument: an expression, undefined where none is given, null where it cannot be told (after a spread). */
type Arg = ts.Expression | undefined | null;
type Args = readonly Arg[];

/** What a value may be: an expression (read where it stands), a marker, anything, or nothing given. */
type Leaf = { expr: ts.Expression; at: Context; mutated?: Set<string> } | { marker: Marker } | { unknown: true } | { absent: true };
const UNKNOWN: Leaf = { unknown: true };
const ABSENT: Leaf = { absent: true };

/** How a request function takes its address and method. */
interface Sender {
  url: (args: Args, at: Context) => Alt[];
  method: (args: Args, at: Context) => MethodPart[];
  /** The sender a wrapper's call goes through, and the wrapper. */
  from?: Sender;
  wrapper?: Fn;
}

const MOST_ALTS = 24;
const DEEPEST = 14;
const ANY: Alt[] = [[{ any: true }]];
const GET: MethodPart[] = [{ method: "GET" }];
/** The shell's commands that send an HTTP request the page describes (its address and method). */
const RELAY_COMMANDS = new Set(["backend_fetch", "http_proxy_request"]);
/** Globals that stand for the page's own global object or hold its senders. */
const SENDER_HOLDERS = new Set(["window", "globalThis", "self", "navigator"]);
const GLOBAL_SENDER_NAMES = new Set(["fetch", "Request", "XMLHttpRequest", "sendBeacon"]);

const cross = (a: Alt[], b: Alt[]): Alt[] => a.flatMap((left) => b.map((right) => [...left, ...right])).slice(0, MOST_ALTS);
const cap = <T>(list: T[]) => list.slice(0, MOST_ALTS);
/** A part of the path that names it: a "/" and a name. */
const namesPath = (part: Part) => "text" in part && /\/[A-Za-z_]/.test(part.text);
const isText = (e: ts.Node): e is ts.StringLiteral | ts.NoSubstitutionTemplateLiteral => ts.isStringLiteral(e) || ts.isNoSubstitutionTemplateLiteral(e);

/** An address's text as a path: its scheme and host, where it names them, stand for anything. */
function withoutOrigin(text: string): Alt {
  const origin = /^[a-z][a-z0-9+.-]*:\/\/[^/?#]*/i.exec(text);
  return origin ? [{ any: true }, { text: text.slice(origin[0].length) }] : [{ text }];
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

/** The binding elements from a pattern's root down to the one that declares `name`; null when it is not there. */
function bindingChain(pattern: ts.BindingName, name: string): ts.BindingElement[] | null {
  if (ts.isIdentifier(pattern)) return pattern.text === name ? [] : null;
  for (const element of pattern.elements) {
    if (ts.isOmittedExpression(element)) continue;
    const below = bindingChain(element.name, name);
    if (below) return [element, ...below];
  }
  return null;
}

/** A call as the function called and its arguments: `f.call(t, a)` and `f.apply(t, [a])` call `f` with `a`; the arguments are null where they cannot be told. */
function callShape(call: ts.CallExpression | ts.NewExpression): { callee: ts.Expression; args: Args | null } {
  const spread = (list: readonly ts.Expression[]): Args => {
    const at = list.findIndex(ts.isSpreadElement);
    return at === -1 ? list : [...list.slice(0, at), null, null, null, null];
  };
  const callee = unwrap(call.expression);
  const args = call.arguments ?? [];
  if (ts.isCallExpression(call) && (ts.isPropertyAccessExpression(callee) || ts.isElementAccessExpression(callee))) {
    const member = memberName(callee);
    if (member === "call") return { callee: unwrap(callee.expression), args: spread(args).slice(1) };
    if (member === "apply") {
      const owner = unwrap(callee.expression);
      const reflect = ts.isIdentifier(owner) && owner.text === "Reflect";
      const [target, list] = reflect ? [args[0], args[2]] : [owner, args[1]];
      if (!target) return { callee, args: null };
      if (!list) return { callee: unwrap(target), args: [] };
      const items = unwrap(list);
      return { callee: unwrap(target), args: ts.isArrayLiteralExpression(items) ? spread(items.elements) : null };
    }
  }
  return { callee, args: spread(args) };
}

export function writeSites(graph: SourceGraph = sourceGraph()): { sites: WriteSite[]; unfollowed: Unfollowed[] } {
  const { modules, lineOf, exported, bindingOf, namedAt, fnOf, returned, all, addWithAliases, calleeName } = graph;
  const unfollowed: Unfollowed[] = [];
  const refuse = (module: Module, node: ts.Node, why: string) => unfollowed.push({ file: module.file, line: lineOf(module, node), why });

  // ---- the fields of const objects that are set after they are made (`init.method = "POST"`)
  const mutations = new Map<ts.Node, Set<string>>();
  const mutate = (module: Module, target: ts.Expression, field: string) => {
    const base = unwrap(target);
    if (!ts.isIdentifier(base)) return;
    const named = bindingOf(module, base, base.text);
    if (named && "node" in named) mutations.set(named.node, (mutations.get(named.node) ?? new Set()).add(field));
  };
  for (const { module, node } of all(ts.SyntaxKind.BinaryExpression)) {
    const assigns = node.operatorToken.kind >= ts.SyntaxKind.FirstAssignment && node.operatorToken.kind <= ts.SyntaxKind.LastAssignment;
    const left = unwrap(node.left);
    if (assigns && (ts.isPropertyAccessExpression(left) || ts.isElementAccessExpression(left))) mutate(module, left.expression, memberName(left) ?? "*");
  }
  for (const { module, node } of all(ts.SyntaxKind.CallExpression)) {
    const callee = unwrap(node.expression);
    if (memberName(callee) === "assign" && node.arguments[0] && (ts.isPropertyAccessExpression(callee) || ts.isElementAccessExpression(callee)) && ts.isIdentifier(callee.expression) && callee.expression.text === "Object") {
      mutate(module, node.arguments[0], "*");
    }
  }

  // ---- functions whose parameters are what their callers hand them (markers)
  /** Functions that stand in for the page's fetch: every fetch call is theirs, so their insides forward. */
  const replacements = new Set<Fn>();
  /** A function its callers name: a declaration, a const holding it, an object's or a class's member, a stand-in for fetch. */
  function nameable(fn: Fn): boolean {
    if (ts.isFunctionDeclaration(fn) || ts.isMethodDeclaration(fn) || replacements.has(fn)) return true;
    return ts.isVariableDeclaration(fn.parent) || ts.isPropertyAssignment(fn.parent);
  }

  function bindCall(fn: Fn, args: Args, at: Context, into: Module): Context {
    const bound = new Map(at.bound);
    fn.parameters.forEach((parameter, index) => {
      if (parameter.dotDotDotToken) bound.set(parameter, { arg: null, at });
      else if (args[index] === undefined) bound.set(parameter, { arg: parameter.initializer, at: { ...at, module: into } });
      else bound.set(parameter, { arg: args[index], at });
    });
    return { module: into, site: at.site, bound, depth: at.depth + 1 };
  }

  // ---- values: what an expression may be, then a path or a method of it
  function resolve(value: Arg, at: Context): Leaf[] {
    if (value === undefined) return [ABSENT];
    if (value === null || at.depth > DEEPEST) return [UNKNOWN];
    const e = unwrap(value);
    const deeper = { ...at, depth: at.depth + 1 };
    if (ts.isConditionalExpression(e)) return cap([...resolve(e.whenTrue, deeper), ...resolve(e.whenFalse, deeper)]);
    if (ts.isBinaryExpression(e) && [ts.SyntaxKind.QuestionQuestionToken, ts.SyntaxKind.BarBarToken, ts.SyntaxKind.AmpersandAmpersandToken].includes(e.operatorToken.kind)) {
      return cap([...resolve(e.left, deeper), ...resolve(e.right, deeper)]);
    }
    if (e.kind === ts.SyntaxKind.NullKeyword || (ts.isIdentifier(e) && e.text === "undefined") || ts.isVoidExpression(e)) return [ABSENT];
    if (ts.isIdentifier(e)) {
      const named = bindingOf(at.module, e, e.text);
      return named && "node" in named ? declared(named.module, named.node, e.text, at) : [UNKNOWN];
    }
    if (ts.isPropertyAccessExpression(e) || ts.isElementAccessExpression(e)) {
      const member = memberName(e);
      if (member === null) return [UNKNOWN];
      const named = namedAt(at.module, e, 0);
      if (named && "node" in named) return declared(named.module, named.node, member, at);
      if (named) return [UNKNOWN];
      return select(resolve(e.expression, deeper), member, deeper);
    }
    if (ts.isCallExpression(e)) {
      const callee = namedAt(at.module, e.expression, 0);
      const fn = callee && "node" in callee ? fnOf(callee.node) : null;
      const { args } = callShape(e);
      if (fn && args && callee && "node" in callee) {
        const values = returned(fn);
        if (values.length) return cap(values.flatMap((returnedValue) => resolve(returnedValue, bindCall(fn, args, at, callee.module))));
      }
      return [UNKNOWN];
    }
    return [{ expr: e, at }];
  }

  /** What a declared name holds: a parameter's argument (or its marker), a const's value; anything else can change. */
  function declared(module: Module, node: ts.Node, name: string, at: Context): Leaf[] {
    const deeper = { ...at, depth: at.depth + 1 };
    if (ts.isParameter(node)) {
      const chain = bindingChain(node.name, name);
      if (!chain) return [UNKNOWN];
      const bound = at.bound.get(node);
      if (bound) return throughPattern(resolve(bound.arg, { ...bound.at, depth: at.depth + 1 }), chain, { ...deeper, module });
      const fn = node.parent as Fn;
      if (!node.dotDotDotToken && encloses(fn, at.site) && nameable(fn)) return throughPattern([{ marker: { fn, index: fn.parameters.indexOf(node), path: [] } }], chain, { ...deeper, module });
      return [UNKNOWN];
    }
    if (ts.isVariableDeclaration(node) && node.initializer && (node.parent.flags & ts.NodeFlags.Const) !== 0) {
      const chain = bindingChain(node.name, name);
      if (!chain) return [UNKNOWN];
      const there = { ...deeper, module };
      const mutated = mutations.get(node);
      const leaves = resolve(node.initializer, there).map((leaf) => (mutated && "expr" in leaf ? { ...leaf, mutated } : leaf));
      return throughPattern(leaves, chain, there);
    }
    return [UNKNOWN];
  }

  /** The value a destructuring takes from `root` along `chain`, with the defaults it names. */
  function throughPattern(root: Leaf[], chain: ts.BindingElement[], at: Context): Leaf[] {
    let leaves = root;
    for (const element of chain) {
      if (ts.isArrayBindingPattern(element.parent)) return [UNKNOWN];
      if (!element.dotDotDotToken) {
        const field = element.propertyName ? propertyName(element.propertyName) : ts.isIdentifier(element.name) ? element.name.text : null;
        if (field === null) return [UNKNOWN];
        leaves = select(leaves, field, at);
      }
      const fallback = element.initializer;
      if (fallback) leaves = leaves.flatMap((leaf) => ("absent" in leaf ? resolve(fallback, at) : [leaf]));
    }
    return leaves;
  }

  /** The field `field` of what `leaves` may be. */
  function select(leaves: Leaf[], field: string, at: Context): Leaf[] {
    return cap(
      leaves.flatMap((leaf): Leaf[] => {
        if ("marker" in leaf) return [{ marker: { ...leaf.marker, path: [...leaf.marker.path, field] } }];
        if (!("expr" in leaf)) return [leaf];
        if (leaf.mutated?.has(field) || leaf.mutated?.has("*")) return [UNKNOWN];
        const e = leaf.expr;
        const there = { ...leaf.at, depth: Math.max(leaf.at.depth, at.depth) + 1 };
        if (ts.isObjectLiteralExpression(e) || ts.isJsxAttributes(e)) return fieldOfMembers(e.properties, field, there);
        if (ts.isNewExpression(e) && (isGlobal(leaf.at.module, e.expression, "URL") || isGlobal(leaf.at.module, e.expression, "Request"))) {
          if (field === "href" || field === "url") return resolve(e.arguments?.[0], there);
          if (field === "method" && isGlobal(leaf.at.module, e.expression, "Request")) return fieldOrAbsent(e.arguments?.[1], "method", there);
        }
        return [UNKNOWN];
      }),
    );
  }

  function fieldOrAbsent(owner: Arg, field: string, at: Context): Leaf[] {
    return select(resolve(owner, at), field, at);
  }

  /** A field of an object literal or a prop of a component's element: the last member that sets it, spreads included; a computed name may be it. */
  function fieldOfMembers(members: readonly (ts.ObjectLiteralElementLike | ts.JsxAttributeLike)[], field: string, at: Context): Leaf[] {
    let found: Leaf[] = [ABSENT];
    for (const member of members) {
      if (ts.isSpreadAssignment(member) || ts.isJsxSpreadAttribute(member)) {
        const spread = fieldOrAbsent(member.expression, field, at);
        found = spread.flatMap((leaf) => ("absent" in leaf ? found : [leaf]));
        continue;
      }
      if (ts.isJsxAttribute(member)) {
        const value = member.initializer;
        if (ts.isIdentifier(member.name) && member.name.text === field) found = !value ? [UNKNOWN] : resolve(ts.isJsxExpression(value) ? value.expression : (value as ts.Expression), at);
        continue;
      }
      const name = propertyName(member.name);
      if (name === null) found = [...found, UNKNOWN];
      else if (name !== field) continue;
      else if (ts.isPropertyAssignment(member)) found = resolve(member.initializer, at);
      else if (ts.isShorthandPropertyAssignment(member)) found = resolve(member.name, at);
      else found = [UNKNOWN];
    }
    return cap(found);
  }

  function isGlobal(module: Module, expression: ts.Expression, name: string): boolean {
    const named = namedAt(module, expression, 0);
    return named !== null && "global" in named && named.global === name;
  }

  function pathOf(value: Arg, at: Context): Alt[] {
    return pathOfLeaves(resolve(value, at), true);
  }
  /** The paths `leaves` may be; `whole` for a whole address (nothing given sends nothing), else a part of one. */
  function pathOfLeaves(leaves: Leaf[], whole: boolean): Alt[] {
    return cap(
      leaves.flatMap((leaf): Alt[] => {
        if ("marker" in leaf) return [[{ marker: leaf.marker }]];
        if ("unknown" in leaf) return ANY;
        if ("absent" in leaf) return whole ? [] : ANY;
        const e = leaf.expr;
        const at = { ...leaf.at, depth: leaf.at.depth + 1 };
        const part = (value: ts.Expression) => pathOfLeaves(resolve(value, at), false);
        if (isText(e)) return [withoutOrigin(e.text)];
        if (ts.isTemplateExpression(e)) {
          let alts: Alt[] = [withoutOrigin(e.head.text)];
          for (const span of e.templateSpans) alts = cross(cross(alts, part(span.expression)), [[{ text: span.literal.text }]]);
          return alts;
        }
        if (ts.isBinaryExpression(e) && e.operatorToken.kind === ts.SyntaxKind.PlusToken) return cross(part(e.left), part(e.right));
        if (ts.isNewExpression(e) && (isGlobal(leaf.at.module, e.expression, "URL") || isGlobal(leaf.at.module, e.expression, "Request"))) {
          return pathOfLeaves(resolve(e.arguments?.[0], at), whole);
        }
        return ANY;
      }),
    );
  }

  /** The methods `leaves` may be; nothing given is `fallback`. */
  function methodsOf(leaves: Leaf[], fallback: MethodPart[]): MethodPart[] {
    return leaves.flatMap((leaf): MethodPart[] => {
      if ("marker" in leaf) return [{ marker: leaf.marker }];
      if ("absent" in leaf) return fallback;
      if ("expr" in leaf && isText(leaf.expr)) return [{ method: leaf.expr.text.toUpperCase() }];
      return [{ any: true }];
    });
  }

  /** The method a request's options give (`init` of fetch, the write helper's `write`). */
  function methodOfInit(init: Arg, at: Context, fallback: MethodPart[]): MethodPart[] {
    return methodsOf(fieldOrAbsent(init, "method", at), fallback);
  }

  // ---- the senders: the transports, then the wrappers found in the source
  const withInit = (urlAt: number, initAt: number, fallback: string): Sender => ({
    url: (args, at) => pathOf(args[urlAt], at),
    method: (args, at) => methodOfInit(args[initAt], at, [{ method: fallback }]),
  });
  const posting = (url: (args: Args, at: Context) => Alt[]): Sender => ({ url, method: () => [{ method: "POST" }] });
  /** The shell's command call: a relay command sends its payload's method to its payload's address; other commands send nothing. */
  const shellCommand = (commandAt: number, payloadAt: number): Sender => {
    const each = <T>(args: Args, at: Context, relay: () => T[], marker: (m: Marker) => T[], unknown: () => T[]) =>
      resolve(args[commandAt], at).flatMap((leaf) => {
        if ("marker" in leaf) return marker(leaf.marker);
        if ("expr" in leaf && isText(leaf.expr)) return RELAY_COMMANDS.has(leaf.expr.text) ? relay() : [];
        return unknown();
      });
    return {
      url: (args, at) => each(args, at, () => pathOfLeaves(fieldOrAbsent(args[payloadAt], "url", at), true), (marker) => [[{ marker }]], () => ANY),
      method: (args, at) =>
        each<MethodPart>(args, at, () => methodOfInit(args[payloadAt], at, GET), (marker) => [{ marker }], () => [{ any: true, why: "a shell command that cannot be told" }]),
    };
  };
  const GLOBAL_CALLS: Record<string, Sender> = {
    fetch: withInit(0, 1, "GET"),
    "navigator.sendBeacon": posting((args, at) => pathOf(args[0], at)),
  };
  // a Request made with a method is a write wherever it is sent: fetch counts only its own init's method
  const GLOBAL_CONSTRUCTORS: Record<string, Sender> = { Request: withInit(0, 1, "GET") };
  const xhrOpen: Sender = { url: (args, at) => pathOf(args[1], at), method: (args, at) => methodsOf(resolve(args[0], at), [{ any: true }]) };
  const relayByName = shellCommand(0, 1);
  const SOURCE_TRANSPORTS: Record<string, Sender> = {
    "platform/api.ts#apiFetch": withInit(0, 1, "GET"),
    "platform/auth.ts#authFetch": withInit(0, 1, "GET"),
    "platform/system.ts#proxyFetch": withInit(0, 1, "GET"),
    "platform/shell/core.ts#invoke": relayByName,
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
  const transportNodes = [...transportAt.keys()];
  const insideTransport = (module: Module, node: ts.Node) =>
    TRANSPORT_FILES.has(module.file) || transportNodes.some((transport) => transport.getSourceFile() === module.source && encloses(transport, node));

  // the page's fetch replaced: by a function, or by what a function of the source gives back
  const replacementArgs = new Set<ts.Node>();
  for (const { module, node } of all(ts.SyntaxKind.BinaryExpression)) {
    if (node.operatorToken.kind !== ts.SyntaxKind.EqualsToken || !isGlobal(module, unwrap(node.left), "fetch")) continue;
    const value = unwrap(node.right);
    const callee = ts.isCallExpression(value) ? namedAt(module, value.expression, 0) : null;
    const maker = callee && "node" in callee ? fnOf(callee.node) : null;
    if (ts.isArrowFunction(value) || ts.isFunctionExpression(value)) replacements.add(value);
    else if (maker && ts.isCallExpression(value)) {
      for (const made of returned(maker)) if (ts.isArrowFunction(unwrap(made)) || ts.isFunctionExpression(unwrap(made))) replacements.add(unwrap(made) as Fn);
      for (const arg of value.arguments) replacementArgs.add(unwrap(arg));
    } else refuse(module, node, "the page's fetch replaced by what the analysis cannot see into");
  }

  // XMLHttpRequests: each held in a variable whose every use is one of its members
  const requestHolders = new Set<ts.Node>();
  for (const { module, node } of all(ts.SyntaxKind.NewExpression)) {
    if (!isGlobal(module, node.expression, "XMLHttpRequest")) continue;
    let holder: ts.Node = node;
    while (ts.isParenthesizedExpression(holder.parent) || ts.isAsExpression(holder.parent) || ts.isNonNullExpression(holder.parent)) holder = holder.parent;
    if (ts.isVariableDeclaration(holder.parent) && ts.isIdentifier(holder.parent.name) && holder.parent.initializer === holder) requestHolders.add(holder.parent);
    else refuse(module, node, "an XMLHttpRequest not held in a variable of its own");
  }
  const holderOf = (module: Module, expression: ts.Expression): ts.Node | null => {
    const e = unwrap(expression);
    if (!ts.isIdentifier(e)) return null;
    const named = bindingOf(module, e, e.text);
    return named && "node" in named && requestHolders.has(named.node) ? named.node : null;
  };

  const wrappers = new Map<Fn, Sender[]>();
  /** Wrappers that are an object's or a class's members, by name: `x.name(...)` calls them. */
  const members = new Map<string, Set<Fn>>();
  const ownMemberName = (fn: Fn): string | null => {
    if (ts.isMethodDeclaration(fn)) return propertyName(fn.name);
    if (ts.isPropertyAssignment(fn.parent)) return propertyName(fn.parent.name);
    return null;
  };

  /** The transport a sender goes through in the end. */
  const rootOf = (sender: Sender): Sender => (sender.from ? rootOf(sender.from) : sender);
  /**
   * Whether `named` is something that sends: a transport, a wrapper, fetch or its kin. The shell's
   * command call is left out: a relay is told by its command's name at any call, so the shell's
   * call may be handed on.
   */
  const isSender = (named: Named): boolean => {
    if (!named) return false;
    if ("global" in named) return named.global in GLOBAL_CALLS || named.global in GLOBAL_CONSTRUCTORS || named.global === "XMLHttpRequest";
    if (!("node" in named)) return false;
    const fn = fnOf(named.node);
    const senders = transportAt.has(named.node) ? [transportAt.get(named.node)!] : ((fn && wrappers.get(fn)) ?? []);
    return senders.some((sender) => rootOf(sender) !== relayByName);
  };

  /** A call looked at: a call, a `new`, or a component's element (its attributes are its one argument). */
  interface Call {
    module: Module;
    call: ts.CallExpression | ts.NewExpression | ts.JsxOpeningElement | ts.JsxSelfClosingElement;
    callee: ts.Expression;
    /** Null where they cannot be told (`f.apply(t, list)`). */
    args: Args | null;
  }

  function sendersOf({ module, call, callee }: Call): Sender[] {
    const named = namedAt(module, callee, 0);
    if (ts.isNewExpression(call)) return named && "global" in named && GLOBAL_CONSTRUCTORS[named.global] ? [GLOBAL_CONSTRUCTORS[named.global]] : [];
    if (named && "global" in named) return GLOBAL_CALLS[named.global] ? [GLOBAL_CALLS[named.global]] : [];
    if (named && "node" in named) {
      const transport = transportAt.get(named.node);
      if (transport) return [transport];
      const fn = fnOf(named.node);
      if (fn) return wrappers.get(fn) ?? [];
    }
    if ((ts.isPropertyAccessExpression(callee) || ts.isElementAccessExpression(callee)) && memberName(callee) !== null) {
      if (memberName(callee) === "open" && holderOf(module, callee.expression)) return [xhrOpen];
      if (!named) return [...(members.get(memberName(callee)!) ?? [])].flatMap((fn) => wrappers.get(fn) ?? []);
    }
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

  function evaluate({ module, call, args }: Call & { args: Args }, sender: Sender): Evaluated {
    const at: Context = { module, site: call, bound: new Map(), depth: 0 };
    const urls = sender.url(args, at);
    const methods = sender.method(args, at);
    const deciding = [...urls.flatMap(decidingMarkers), ...methods.flatMap((method) => ("marker" in method ? [method.marker] : []))];
    const owners = [...new Set(deciding.map((marker) => marker.fn))];
    return { urls, methods, wrapper: owners.length === 1 ? owners[0] : null, tangled: owners.length > 1 };
  }

  /** A wrapper as a sender: its inner call's path and method, with its parameters bound to each caller's arguments. */
  function wrapperSender(fn: Fn, inner: Call & { args: Args }, sender: Sender): Sender {
    return {
      from: sender,
      wrapper: fn,
      url: (args, at) => sender.url(inner.args, bindCall(fn, args, at, inner.module)),
      method: (args, at) => sender.method(inner.args, bindCall(fn, args, at, inner.module)),
    };
  }

  // Names that may stand for a sender: the transports', the wrappers', and whatever imports or
  // consts call one of those by another name. Only calls and references of such names are looked into.
  const candidates = new Set<string>();
  for (const name of ["fetch", "sendBeacon", "Request", "XMLHttpRequest", "open", ...Object.keys(SOURCE_TRANSPORTS).map((key) => key.split("#")[1])]) addWithAliases(candidates, name);

  // the calls: by a name that may send, or naming a relay command to a function the analysis cannot see into
  const relayNames = new Set<string>();
  for (const { node } of all(ts.SyntaxKind.VariableDeclaration)) {
    if (ts.isIdentifier(node.name) && node.initializer && isText(unwrap(node.initializer)) && RELAY_COMMANDS.has((unwrap(node.initializer) as ts.StringLiteral).text)) relayNames.add(node.name.text);
  }
  const namesRelay = (arg: Arg) => {
    const e = arg && unwrap(arg);
    return !!e && ((isText(e) && RELAY_COMMANDS.has(e.text)) || (ts.isIdentifier(e) && relayNames.has(e.text)));
  };
  // calls by the name of what they call, made into calls to evaluate only once that name may send
  const byName = new Map<string, { module: Module; node: ts.CallExpression | ts.NewExpression | ts.JsxOpeningElement | ts.JsxSelfClosingElement }[]>();
  const listUnder = (name: string, entry: { module: Module; node: ts.CallExpression | ts.NewExpression | ts.JsxOpeningElement | ts.JsxSelfClosingElement }) => {
    const list = byName.get(name);
    if (list) list.push(entry);
    else byName.set(name, [entry]);
  };
  const relayCalls: Call[] = [];
  const made = new Map<ts.Node, Call | null>();
  const callOf = (module: Module, node: ts.CallExpression | ts.NewExpression | ts.JsxOpeningElement | ts.JsxSelfClosingElement): Call | null => {
    if (made.has(node)) return made.get(node)!;
    let call: Call | null = null;
    if (ts.isJsxOpeningElement(node) || ts.isJsxSelfClosingElement(node)) call = { module, call: node, callee: node.tagName as ts.Expression, args: [node.attributes] };
    else if (!insideTransport(module, node)) call = { module, call: node, ...callShape(node) };
    made.set(node, call);
    return call;
  };
  for (const kind of [ts.SyntaxKind.CallExpression, ts.SyntaxKind.NewExpression] as const) {
    for (const entry of all(kind)) {
      const { node } = entry;
      const callee = unwrap(node.expression);
      const owner = ts.isCallExpression(node) && (ts.isPropertyAccessExpression(callee) || ts.isElementAccessExpression(callee)) ? callee.expression : null;
      const member = owner ? memberName(callee) : null;
      const reflected = member === "apply" && ts.isIdentifier(unwrap(owner!)) && (unwrap(owner!) as ts.Identifier).text === "Reflect";
      const target = reflected ? node.arguments?.[0] : member === "call" || member === "apply" ? owner : callee;
      listUnder(target ? calleeName(target) : "", entry);
      const [first, second] = node.arguments ?? [];
      if (namesRelay(first) || namesRelay(second)) {
        const call = callOf(entry.module, node);
        if (call?.args && namesRelay(call.args[0])) relayCalls.push(call);
      }
    }
  }
  for (const kind of [ts.SyntaxKind.JsxOpeningElement, ts.SyntaxKind.JsxSelfClosingElement] as const) {
    for (const entry of all(kind)) if (!(ts.isIdentifier(entry.node.tagName) && /^[a-z]/.test(entry.node.tagName.text))) listUnder(calleeName(entry.node.tagName as ts.Expression), entry);
  }
  const relaying = new Set(relayCalls);
  const mayCall = (): Call[] =>
    [...candidates].flatMap((name) => (byName.get(name) ?? []).flatMap(({ module, node }) => {
      const call = callOf(module, node);
      return call && !relaying.has(call) ? [call] : [];
    }));
  /** A relay command handed to a function the analysis cannot see into (the shell's invoke handed on) is a relay. */
  const relayOf = (call: Call): Sender[] => {
    const senders = sendersOf(call);
    if (senders.length) return senders;
    const named = namedAt(call.module, call.callee, 0);
    return named && "node" in named && fnOf(named.node) ? [] : [relayByName];
  };

  // wrappers are found until no new one turns up: a wrapper's caller may wrap it again
  const wrapped = new Map<ts.Node, Set<Sender>>();
  for (let round = 0; round < 12; round += 1) {
    let grew = false;
    for (const call of [...mayCall(), ...relayCalls]) {
      if (!call.args) continue;
      for (const sender of relaying.has(call) ? relayOf(call) : sendersOf(call)) {
        if (wrapped.get(call.call)?.has(sender)) continue;
        const found = evaluate(call as Call & { args: Args }, sender);
        if (!found.wrapper) continue;
        wrapped.set(call.call, new Set([...(wrapped.get(call.call) ?? []), sender]));
        wrappers.set(found.wrapper, [...(wrappers.get(found.wrapper) ?? []), wrapperSender(found.wrapper, call as Call & { args: Args }, sender)]);
        const name = ownMemberName(found.wrapper);
        if (name) members.set(name, new Set([...(members.get(name) ?? []), found.wrapper]));
        const own = name ?? fnName(found.wrapper);
        if (own) addWithAliases(candidates, own);
        if (isDefaultExport(found.wrapper)) addWithAliases(candidates, "default");
        grew = true;
      }
    }
    if (!grew) break;
  }

  // ---- the places
  const sites: WriteSite[] = [];
  const seen = new Set<string>();
  /** Wrappers some call reaches, and wrappers handed on where no call of them can be seen. */
  const called = new Set<Fn>();
  const handedOn = new Set<Fn>();
  const place = (module: Module, node: ts.Node, found: Pick<Evaluated, "urls" | "methods" | "tangled">) => {
    const line = lineOf(module, node);
    if (found.tangled) refuse(module, node, "a write whose path is decided by the parameters of more than one function");
    for (const method of found.methods) {
      if ("method" in method && method.method === "GET") continue;
      if (!("method" in method)) {
        refuse(module, node, ("why" in method && method.why) || "a request whose method cannot be told");
        continue;
      }
      for (const alt of found.urls) {
        const path = pathText(alt);
        if (!alt.some(namesPath)) {
          refuse(module, node, `a ${method.method} whose path cannot be told ("${path}")`);
          continue;
        }
        const key = `${module.file}:${line}:${method.method}:${path}`;
        if (seen.has(key)) continue;
        seen.add(key);
        sites.push({ file: module.file, line, method: method.method, path, pattern: patternOf(alt) });
      }
    }
  };
  for (const call of [...mayCall(), ...relayCalls]) {
    const senders = relaying.has(call) ? relayOf(call) : sendersOf(call);
    if (!call.args) {
      if (senders.length) refuse(call.module, call.call, "a sender applied to arguments that cannot be told");
      continue;
    }
    for (const sender of senders) if (!wrapped.get(call.call)?.has(sender)) place(call.module, call.call, evaluate(call as Call & { args: Args }, sender));
    for (const sender of senders) if (sender.wrapper) called.add(sender.wrapper);
  }

  // forms that post: <form method="post" action=…>, and a button's own formMethod and formAction
  for (const kind of [ts.SyntaxKind.JsxOpeningElement, ts.SyntaxKind.JsxSelfClosingElement] as const) {
    for (const { module, node } of all(kind)) {
      const attributes = new Map<string, ts.JsxAttribute>();
      for (const property of node.attributes.properties) if (ts.isJsxAttribute(property) && ts.isIdentifier(property.name)) attributes.set(property.name.text.toLowerCase(), property);
      const [methodName, actionName] = attributes.has("formmethod") ? ["formmethod", "formaction"] : ["method", "action"];
      const method = attributes.get(methodName);
      if (!method || !ts.isIdentifier(node.tagName) || !/^[a-z]/.test(node.tagName.text)) continue;
      const at: Context = { module, site: node, bound: new Map(), depth: 0 };
      const value = (attribute: ts.JsxAttribute | undefined): Arg =>
        !attribute?.initializer ? undefined : ts.isJsxExpression(attribute.initializer) ? (attribute.initializer.expression ?? undefined) : (attribute.initializer as ts.Expression);
      const methods = methodsOf(resolve(value(method), at), GET).filter((part) => !("method" in part) || part.method !== "DIALOG");
      place(module, node, { urls: pathOf(value(attributes.get(actionName)), at), methods, tangled: false });
    }
  }

  // ---- what cannot be followed: a sender handed on as a value, an XMLHttpRequest handed on
  const isTest = (node: ts.Node): boolean => {
    const parent = node.parent;
    if (ts.isPrefixUnaryExpression(parent) && parent.operator === ts.SyntaxKind.ExclamationToken) return true;
    if (ts.isTypeOfExpression(parent) || (ts.isIfStatement(parent) && parent.expression === node) || (ts.isConditionalExpression(parent) && parent.condition === node)) return true;
    if (!ts.isBinaryExpression(parent)) return false;
    const operator = parent.operatorToken.kind;
    if (operator === ts.SyntaxKind.InstanceOfKeyword) return parent.right === node;
    if (operator === ts.SyntaxKind.AmpersandAmpersandToken) return parent.left === node;
    return [ts.SyntaxKind.EqualsEqualsEqualsToken, ts.SyntaxKind.ExclamationEqualsEqualsToken, ts.SyntaxKind.EqualsEqualsToken, ts.SyntaxKind.ExclamationEqualsToken].includes(operator);
  };
  /** Whether a sender named by `node` is used where the analysis follows it. */
  const followed = (module: Module, node: ts.Expression): boolean => {
    let up: ts.Node = node;
    while (ts.isParenthesizedExpression(up.parent) || ts.isAsExpression(up.parent) || ts.isNonNullExpression(up.parent) || ts.isSatisfiesExpression(up.parent)) up = up.parent;
    const parent = up.parent;
    if (replacementArgs.has(up) || isTest(up)) return true;
    // Reflect.apply(sender, thisArg, [arguments]): a call of the sender
    if (ts.isCallExpression(parent) && parent.arguments[0] === up && isGlobal(module, parent.expression, "Reflect.apply")) return true;
    if ((ts.isCallExpression(parent) || ts.isNewExpression(parent)) && parent.expression === up) return true;
    if ((ts.isJsxOpeningElement(parent) || ts.isJsxSelfClosingElement(parent) || ts.isJsxClosingElement(parent)) && parent.tagName === up) return true;
    if (ts.isVariableDeclaration(parent) && parent.initializer === up) return ts.isIdentifier(parent.name);
    if (ts.isBinaryExpression(parent) && parent.operatorToken.kind === ts.SyntaxKind.EqualsToken && parent.left === up) return true;
    if ((ts.isPropertyAccessExpression(parent) || ts.isElementAccessExpression(parent)) && parent.expression === up) {
      const member = memberName(parent);
      const called = ts.isCallExpression(parent.parent) && parent.parent.expression === parent;
      if (member === "call" || member === "apply") return called;
      if (member === "bind") return called && boundFunction(parent.parent as ts.Expression) !== null && followed(module, parent.parent as ts.Expression);
      return member !== null;
    }
    return false;
  };
  for (const kind of [ts.SyntaxKind.Identifier, ts.SyntaxKind.PropertyAccessExpression, ts.SyntaxKind.ElementAccessExpression] as const) {
    for (const { module, node } of all(kind)) {
      const name = ts.isIdentifier(node) ? node.text : memberName(node as ts.Expression);
      if (name === null || !candidates.has(name) || (ts.isIdentifier(node) && !isReference(node)) || insideTransport(module, node)) continue;
      if (!isSender(namedAt(module, node as ts.Expression, 0)) || followed(module, node as ts.Expression)) continue;
      refuse(module, node, `the sender ${name} handed on as a value`);
      const named = namedAt(module, node as ts.Expression, 0);
      const fn = named && "node" in named ? fnOf(named.node) : null;
      if (fn) handedOn.add(fn);
    }
  }
  // a wrapper no call reaches sends from nowhere the analysis can see (a stand-in for fetch is called by every fetch)
  for (const fn of wrappers.keys()) {
    if (called.has(fn) || replacements.has(fn) || handedOn.has(fn)) continue;
    const module = [...modules.values()].find((each) => each.source === fn.getSourceFile())!;
    const name = fnName(fn) ?? ownMemberName(fn);
    refuse(module, fn, `a write helper${name ? ` ${name}` : ""} that no call the analysis sees reaches: its callers are its places`);
  }

  const holderNames = new Set([...requestHolders].map((holder) => ((holder as ts.VariableDeclaration).name as ts.Identifier).text));
  for (const { module, node } of holderNames.size ? all(ts.SyntaxKind.Identifier) : []) {
    if (!holderNames.has(node.text) || !isReference(node) || !holderOf(module, node) || ts.isVariableDeclaration(node.parent)) continue;
    const parent = node.parent;
    if (!((ts.isPropertyAccessExpression(parent) || ts.isElementAccessExpression(parent)) && parent.expression === node && memberName(parent) !== null)) {
      refuse(module, node, "an XMLHttpRequest handed on where the analysis cannot follow it");
    }
  }
  // a relay command named anywhere but as the command of a call looked at (or a const holding it)
  const commandArgs = new Set(relayCalls.map((call) => call.args && call.args[0] && unwrap(call.args[0])));
  for (const kind of [ts.SyntaxKind.StringLiteral, ts.SyntaxKind.NoSubstitutionTemplateLiteral, ts.SyntaxKind.Identifier] as const) {
    for (const { module, node } of all(kind)) {
      const named = ts.isIdentifier(node) ? relayNames.has(node.text) && isReference(node) : RELAY_COMMANDS.has(node.text);
      if (!named || commandArgs.has(node) || insideTransport(module, node)) continue;
      if (!ts.isIdentifier(node) && ts.isVariableDeclaration(node.parent) && node.parent.initializer === node && ts.isIdentifier(node.parent.name)) continue;
      refuse(module, node, "a relay command named where the analysis cannot follow it");
    }
  }
  // a form the DOM makes posts where the analysis cannot see
  for (const { module, node } of all(ts.SyntaxKind.CallExpression)) {
    const tag = node.arguments[0] && unwrap(node.arguments[0]);
    if (calleeName(node.expression) === "createElement" && tag && isText(tag) && tag.text.toLowerCase() === "form") refuse(module, node, "a form made by the DOM");
  }
  // `const { fetch } = window`: a sender taken out of the page's globals by a pattern
  for (const { module, node } of all(ts.SyntaxKind.VariableDeclaration)) {
    if (!ts.isObjectBindingPattern(node.name) || !node.initializer) continue;
    const owner = namedAt(module, node.initializer, 0);
    const takes = node.name.elements.some((element) => GLOBAL_SENDER_NAMES.has(propertyName(element.propertyName) ?? (ts.isIdentifier(element.name) ? element.name.text : "")));
    if (owner && "global" in owner && SENDER_HOLDERS.has(owner.global) && takes) refuse(module, node, "a sender taken out of the page's globals");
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

/** An identifier that reads a value: not a callee's member name, a declared name, a member name or part of an import or export. */
function isReference(node: ts.Identifier): boolean {
  const parent = node.parent;
  if (ts.isPropertyAccessExpression(parent) && parent.name === node) return false;
  if (ts.isPropertyAssignment(parent) && parent.name === node) return false;
  if ((ts.isVariableDeclaration(parent) || ts.isFunctionDeclaration(parent) || ts.isFunctionExpression(parent) || ts.isParameter(parent) || ts.isMethodDeclaration(parent) || ts.isBindingElement(parent) || ts.isClassDeclaration(parent)) && parent.name === node) return false;
  if (ts.isBindingElement(parent) && parent.propertyName === node) return false;
  if (ts.isImportSpecifier(parent) || ts.isExportSpecifier(parent) || ts.isImportClause(parent) || ts.isNamespaceImport(parent)) return false;
  if (ts.isJsxAttribute(parent) || ts.isTypeReferenceNode(parent) || ts.isQualifiedName(parent) || ts.isTypeQueryNode(parent)) return false;
  return true;
}
