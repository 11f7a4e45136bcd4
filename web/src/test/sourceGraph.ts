// The page's own source files parsed by TypeScript's parser (no type checking, which would take a
// busy machine far too long), with what a name stands for where it is used: a parameter, a local,
// a declaration another module exports (through re-exports, aliases and namespace imports), or a
// global. The inventories that must find every member of a class in the source read it here.
// A file is parsed once per test worker, and each graph walks its files once: the inventories
// and the tables of made-up sources beside them share both.
import ts from "typescript";
import { sourceFiles } from "./sourceFiles";

export type Fn = ts.SignatureDeclaration & { body?: ts.Node };

export interface Module {
  file: string;
  source: ts.SourceFile;
}

/** What a name stands for: a declaration in a module, a namespace import, or a global (or another package's export). */
export type Named = { module: Module; node: ts.Node } | { namespace: Module } | { global: string } | null;

export const isFn = (node: ts.Node): node is Fn =>
  ts.isFunctionDeclaration(node) || ts.isArrowFunction(node) || ts.isFunctionExpression(node) || ts.isMethodDeclaration(node);

export const unwrap = (expression: ts.Expression): ts.Expression =>
  ts.isParenthesizedExpression(expression) || ts.isAsExpression(expression) || ts.isNonNullExpression(expression) || ts.isSatisfiesExpression(expression)
    ? unwrap(expression.expression)
    : expression;

/** Whether `inner` lies within `outer`, in the same file. */
export const encloses = (outer: ts.Node, inner: ts.Node) => inner.pos >= outer.pos && inner.end <= outer.end && inner.getSourceFile() === outer.getSourceFile();

export function bindsName(binding: ts.BindingName, name: string): boolean {
  if (ts.isIdentifier(binding)) return binding.text === name;
  return binding.elements.some((element) => !ts.isOmittedExpression(element) && bindsName(element.name, name));
}

export type SourceGraph = ReturnType<typeof sourceGraph>;

const parsed = new Map<string, { text: string; module: Module }>();
function parse(file: string, text: string): Module {
  const known = parsed.get(file);
  if (known?.text === text) return known.module;
  const kind = file.endsWith(".tsx") ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const module = { file, source: ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, kind) };
  parsed.set(file, { text, module });
  return module;
}

/** The global a name of the page's own global object stands for: `window.fetch` is `fetch`. */
const GLOBAL_OBJECTS = new Set(["window", "globalThis", "self"]);

/** A member's name as the source spells it: `o.name`, or `o["name"]` with a name that is plain text. */
export function memberName(expression: ts.Expression): string | null {
  if (ts.isPropertyAccessExpression(expression)) return expression.name.text;
  if (ts.isElementAccessExpression(expression)) {
    const key = unwrap(expression.argumentExpression);
    return ts.isStringLiteral(key) || ts.isNoSubstitutionTemplateLiteral(key) ? key.text : null;
  }
  return null;
}

/** The name of a property as declared (`name`, `"name"`, `["name"]`, `1`); null where it is computed. */
export function propertyName(name: ts.PropertyName | undefined): string | null {
  if (!name) return null;
  if (ts.isIdentifier(name) || ts.isStringLiteral(name) || ts.isNumericLiteral(name) || ts.isNoSubstitutionTemplateLiteral(name) || ts.isPrivateIdentifier(name)) return name.text;
  if (ts.isComputedPropertyName(name)) {
    const key = unwrap(name.expression);
    return ts.isStringLiteral(key) || ts.isNoSubstitutionTemplateLiteral(key) || ts.isNumericLiteral(key) ? key.text : null;
  }
  return null;
}

/** `f.bind(thisArg)`: the same function, called with the same arguments. */
export function boundFunction(expression: ts.Expression): ts.Expression | null {
  const e = unwrap(expression);
  if (!ts.isCallExpression(e) || e.arguments.length > 1) return null;
  const callee = unwrap(e.expression);
  return (ts.isPropertyAccessExpression(callee) || ts.isElementAccessExpression(callee)) && memberName(callee) === "bind" ? callee.expression : null;
}

/** The kinds of node the analyses look at, each listed once per graph by one walk of every file. */
interface Listed {
  [ts.SyntaxKind.CallExpression]: ts.CallExpression;
  [ts.SyntaxKind.NewExpression]: ts.NewExpression;
  [ts.SyntaxKind.Identifier]: ts.Identifier;
  [ts.SyntaxKind.PropertyAccessExpression]: ts.PropertyAccessExpression;
  [ts.SyntaxKind.ElementAccessExpression]: ts.ElementAccessExpression;
  [ts.SyntaxKind.JsxOpeningElement]: ts.JsxOpeningElement;
  [ts.SyntaxKind.JsxSelfClosingElement]: ts.JsxSelfClosingElement;
  [ts.SyntaxKind.JsxAttribute]: ts.JsxAttribute;
  [ts.SyntaxKind.BinaryExpression]: ts.BinaryExpression;
  [ts.SyntaxKind.ObjectLiteralExpression]: ts.ObjectLiteralExpression;
  [ts.SyntaxKind.VariableDeclaration]: ts.VariableDeclaration;
  [ts.SyntaxKind.ImportSpecifier]: ts.ImportSpecifier;
  [ts.SyntaxKind.ExportSpecifier]: ts.ExportSpecifier;
  [ts.SyntaxKind.ImportClause]: ts.ImportClause;
  [ts.SyntaxKind.StringLiteral]: ts.StringLiteral;
  [ts.SyntaxKind.NoSubstitutionTemplateLiteral]: ts.NoSubstitutionTemplateLiteral;
}
const LISTED = new Set<ts.SyntaxKind>([
  ts.SyntaxKind.CallExpression,
  ts.SyntaxKind.NewExpression,
  ts.SyntaxKind.Identifier,
  ts.SyntaxKind.PropertyAccessExpression,
  ts.SyntaxKind.ElementAccessExpression,
  ts.SyntaxKind.JsxOpeningElement,
  ts.SyntaxKind.JsxSelfClosingElement,
  ts.SyntaxKind.JsxAttribute,
  ts.SyntaxKind.BinaryExpression,
  ts.SyntaxKind.ObjectLiteralExpression,
  ts.SyntaxKind.VariableDeclaration,
  ts.SyntaxKind.ImportSpecifier,
  ts.SyntaxKind.ExportSpecifier,
  ts.SyntaxKind.ImportClause,
  ts.SyntaxKind.StringLiteral,
  ts.SyntaxKind.NoSubstitutionTemplateLiteral,
]);
export interface Found<N extends ts.Node = ts.Node> {
  module: Module;
  node: N;
}

/** The source files below src/ (tests and test support left out), or the files given, parsed, and the names in them. */
export function sourceGraph(files: Array<{ file: string; text: string }> = sourceFiles()) {
  const modules = new Map<string, Module>();
  for (const { file, text } of files) modules.set(file, parse(file, text));
  const lineOf = (module: Module, node: ts.Node) => module.source.getLineAndCharacterOfPosition(node.getStart(module.source)).line + 1;

  const moduleCache = new Map<string, Module | null>();
  function resolveModule(from: Module, specifier: string): Module | null {
    if (!specifier.startsWith(".")) return null;
    const key = `${from.file}|${specifier}`;
    if (moduleCache.has(key)) return moduleCache.get(key)!;
    const parts = from.file.split("/").slice(0, -1);
    for (const piece of specifier.split("/")) {
      if (piece === "..") parts.pop();
      else if (piece !== ".") parts.push(piece);
    }
    const base = parts.join("/");
    const found = [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`].map((candidate) => modules.get(candidate)).find(Boolean) ?? null;
    moduleCache.set(key, found);
    return found;
  }

  const exportCache = new Map<string, Named>();
  function exported(module: Module, name: string, seen = new Set<string>()): Named {
    const key = `${module.file}#${name}`;
    if (exportCache.has(key)) return exportCache.get(key)!;
    if (seen.has(key)) return null;
    seen.add(key);
    const found = findExport(module, name, seen);
    exportCache.set(key, found);
    return found;
  }
  function findExport(module: Module, name: string, seen: Set<string>): Named {
    const has = (node: ts.Node, kind: ts.SyntaxKind) => ts.canHaveModifiers(node) && (ts.getModifiers(node)?.some((m) => m.kind === kind) ?? false);
    for (const statement of module.source.statements) {
      const isExported = has(statement, ts.SyntaxKind.ExportKeyword);
      if (isExported && (ts.isFunctionDeclaration(statement) || ts.isClassDeclaration(statement))) {
        if ((has(statement, ts.SyntaxKind.DefaultKeyword) && name === "default") || statement.name?.text === name) return { module, node: statement };
      }
      if (isExported && ts.isVariableStatement(statement)) {
        for (const declaration of statement.declarationList.declarations) if (bindsName(declaration.name, name)) return { module, node: declaration };
      }
      if (ts.isExportAssignment(statement) && name === "default") return namedAt(module, statement.expression, 0);
      if (!ts.isExportDeclaration(statement)) continue;
      const target = statement.moduleSpecifier && ts.isStringLiteral(statement.moduleSpecifier) ? resolveModule(module, statement.moduleSpecifier.text) : null;
      if (!statement.exportClause) {
        const found = target && exported(target, name, seen);
        if (found) return found;
      } else if (ts.isNamedExports(statement.exportClause)) {
        for (const element of statement.exportClause.elements) {
          if (element.name.text !== name) continue;
          const original = element.propertyName ?? element.name;
          return target ? exported(target, original.text, seen) : bindingOf(module, original, original.text);
        }
      }
    }
    return null;
  }

  /** The names each scope declares (parameters, locals, functions, imports), looked up once per scope. */
  const scopeNames = new Map<ts.Node, Map<string, ts.Node>>();
  function declaredIn(scope: ts.Node): Map<string, ts.Node> {
    const known = scopeNames.get(scope);
    if (known) return known;
    const names = new Map<string, ts.Node>();
    const add = (binding: ts.BindingName, node: ts.Node) => {
      if (ts.isIdentifier(binding)) {
        if (!names.has(binding.text)) names.set(binding.text, node);
      } else for (const element of binding.elements) if (!ts.isOmittedExpression(element)) add(element.name, node);
    };
    if (isFn(scope)) {
      for (const parameter of scope.parameters) add(parameter.name, parameter);
      if (ts.isFunctionExpression(scope) && scope.name) names.set(scope.name.text, scope);
    }
    if (ts.isCatchClause(scope) && scope.variableDeclaration) add(scope.variableDeclaration.name, scope.variableDeclaration);
    if ((ts.isForStatement(scope) || ts.isForOfStatement(scope) || ts.isForInStatement(scope)) && scope.initializer && ts.isVariableDeclarationList(scope.initializer)) {
      for (const declaration of scope.initializer.declarations) add(declaration.name, declaration);
    }
    if (ts.isBlock(scope) || ts.isSourceFile(scope) || ts.isModuleBlock(scope) || ts.isCaseClause(scope) || ts.isDefaultClause(scope)) {
      for (const statement of scope.statements) {
        if (ts.isVariableStatement(statement)) for (const declaration of statement.declarationList.declarations) add(declaration.name, declaration);
        else if ((ts.isFunctionDeclaration(statement) || ts.isClassDeclaration(statement)) && statement.name) names.set(statement.name.text, statement);
        else if (ts.isImportDeclaration(statement) && statement.importClause) {
          const clause = statement.importClause;
          if (clause.name) names.set(clause.name.text, statement);
          const bindings = clause.namedBindings;
          if (bindings && ts.isNamespaceImport(bindings)) names.set(bindings.name.text, statement);
          if (bindings && ts.isNamedImports(bindings)) for (const element of bindings.elements) names.set(element.name.text, statement);
        }
      }
    }
    scopeNames.set(scope, names);
    return names;
  }

  /** The declaration a name stands for at `node`: a parameter, a local, an import, or a global. */
  function bindingOf(module: Module, node: ts.Node, name: string): Named {
    for (let scope: ts.Node | undefined = node.parent; scope; scope = scope.parent) {
      const found = declaredIn(scope).get(name);
      if (!found) continue;
      if (ts.isImportDeclaration(found)) return imported(module, found, name) ?? null;
      if (ts.isBindingElement(found.parent) || (ts.isParameter(found) && !ts.isIdentifier(found.name))) return { module, node: found };
      return { module, node: found };
    }
    return { global: name };
  }

  function imported(module: Module, statement: ts.ImportDeclaration, name: string): Named | undefined {
    const clause = statement.importClause!;
    const specifier = (statement.moduleSpecifier as ts.StringLiteral).text;
    const target = resolveModule(module, specifier);
    if (clause.name?.text === name) return target ? exported(target, "default") : { global: `${specifier}#default` };
    const bindings = clause.namedBindings;
    if (bindings && ts.isNamespaceImport(bindings) && bindings.name.text === name) return target ? { namespace: target } : { global: specifier };
    if (bindings && ts.isNamedImports(bindings)) {
      for (const element of bindings.elements) {
        if (element.name.text !== name) continue;
        const original = (element.propertyName ?? element.name).text;
        return target ? exported(target, original) : { global: `${specifier}#${original}` };
      }
    }
    return undefined;
  }

  /** What an expression names, through aliases (`const put = sendWrite`) and namespaces. */
  const namedCache = new Map<ts.Node, Named>();
  function namedAt(module: Module, expression: ts.Expression, depth: number): Named {
    const cached = namedCache.get(expression);
    if (cached !== undefined) return cached;
    const found = depth > 8 ? null : findNamed(module, unwrap(expression), depth);
    namedCache.set(expression, found);
    return found;
  }
  function findNamed(module: Module, expression: ts.Expression, depth: number): Named {
    if (ts.isIdentifier(expression)) return throughAlias(bindingOf(module, expression, expression.text), depth);
    const member = memberName(expression);
    if (member !== null && (ts.isPropertyAccessExpression(expression) || ts.isElementAccessExpression(expression))) {
      const owner = namedAt(module, expression.expression, depth + 1);
      if (owner && "namespace" in owner) return throughAlias(exported(owner.namespace, member), depth);
      if (owner && "global" in owner) return { global: GLOBAL_OBJECTS.has(owner.global) ? member : `${owner.global}.${member}` };
    }
    const bound = boundFunction(expression);
    if (bound) return namedAt(module, bound, depth + 1);
    return null;
  }
  function throughAlias(named: Named, depth: number): Named {
    if (named && "node" in named && ts.isVariableDeclaration(named.node) && ts.isIdentifier(named.node.name) && named.node.initializer) {
      const initializer = unwrap(named.node.initializer);
      // `const core = await import("./core")`: the module's namespace
      const loaded = ts.isAwaitExpression(initializer) ? unwrap(initializer.expression) : null;
      if (loaded && ts.isCallExpression(loaded) && loaded.expression.kind === ts.SyntaxKind.ImportKeyword && loaded.arguments[0] && ts.isStringLiteral(loaded.arguments[0])) {
        const target = resolveModule(named.module, loaded.arguments[0].text);
        return target ? { namespace: target } : { global: loaded.arguments[0].text };
      }
      if (ts.isIdentifier(initializer) || memberName(initializer) !== null || boundFunction(initializer)) return namedAt(named.module, initializer, depth + 1) ?? named;
    }
    return named;
  }

  /** The function a declaration holds: a function, or a const holding one. */
  function fnOf(node: ts.Node): Fn | null {
    if (isFn(node)) return node;
    if (ts.isVariableDeclaration(node) && node.initializer) {
      const initializer = unwrap(node.initializer);
      if (isFn(initializer)) return initializer;
    }
    return null;
  }

  /** What a function gives back: its expression body, or the values of its returns (not of the functions inside it). */
  function returned(fn: Fn): ts.Expression[] {
    const body = fn.body;
    if (!body) return [];
    if (!ts.isBlock(body)) return [body as ts.Expression];
    const found: ts.Expression[] = [];
    const visit = (node: ts.Node) => {
      if (isFn(node) || ts.isClassLike(node)) return;
      if (ts.isReturnStatement(node) && node.expression && node.expression.kind !== ts.SyntaxKind.NullKeyword) found.push(node.expression);
      ts.forEachChild(node, visit);
    };
    ts.forEachChild(body, visit);
    return found;
  }

  let lists: Map<ts.SyntaxKind, Found[]> | null = null;
  /** Every node of a kind the analyses look at, in every file. */
  function all<K extends keyof Listed>(kind: K): Found<Listed[K]>[] {
    if (!lists) {
      const made = new Map<ts.SyntaxKind, Found[]>([...LISTED].map((listed) => [listed, []]));
      for (const module of modules.values()) {
        const visit = (node: ts.Node) => {
          made.get(node.kind)?.push({ module, node });
          ts.forEachChild(node, visit);
        };
        visit(module.source);
      }
      lists = made;
    }
    return lists.get(kind) as Found<Listed[K]>[];
  }

  let renameList: { local: string; original: string }[] | null = null;
  /** The names imports, exports and consts give what they take by another name (`original` may be "default"). */
  function renames() {
    if (renameList) return renameList;
    const found: { local: string; original: string }[] = [];
    for (const { node } of all(ts.SyntaxKind.ImportSpecifier)) found.push({ local: node.name.text, original: (node.propertyName ?? node.name).text });
    for (const { node } of all(ts.SyntaxKind.ExportSpecifier)) found.push({ local: node.name.text, original: (node.propertyName ?? node.name).text });
    for (const { node } of all(ts.SyntaxKind.ImportClause)) if (node.name) found.push({ local: node.name.text, original: "default" });
    for (const { node } of all(ts.SyntaxKind.VariableDeclaration)) {
      if (!ts.isIdentifier(node.name) || !node.initializer) continue;
      const initializer = unwrap(node.initializer);
      const taken = boundFunction(initializer) ?? initializer;
      const original = ts.isIdentifier(taken) ? taken.text : memberName(taken);
      if (original) found.push({ local: node.name.text, original });
    }
    return (renameList = found);
  }
  /** Adds `name` to `names` with every name it is taken by elsewhere; the names added, in order. */
  function addWithAliases(names: Set<string>, name: string): string[] {
    if (names.has(name)) return [];
    names.add(name);
    return [name, ...renames().flatMap((rename) => (rename.original === name ? addWithAliases(names, rename.local) : []))];
  }

  /** The name a call's callee is spelled with (its last member's, the bound function's), "" where it has none. */
  const calleeName = (callee: ts.Expression): string => {
    const e = unwrap(callee);
    const bound = boundFunction(e);
    if (bound) return calleeName(bound);
    return ts.isIdentifier(e) ? e.text : (memberName(e) ?? "");
  };

  /** The files (below src/) with a call of what `file` exports as `name`, however they name it. */
  function callersOf(file: string, name: string): string[] {
    const target = modules.get(file) && exported(modules.get(file)!, name);
    if (!target || !("node" in target)) throw new Error(`${file} exports no ${name}`);
    const names = new Set<string>();
    addWithAliases(names, name);
    addWithAliases(names, "default");
    const found = new Set<string>();
    for (const { module, node } of all(ts.SyntaxKind.CallExpression)) {
      if (!names.has(calleeName(node.expression))) continue;
      const named = namedAt(module, node.expression, 0);
      if (named && "node" in named && named.node === target.node) found.add(module.file);
    }
    return [...found].sort();
  }

  return { modules, lineOf, exported, bindingOf, namedAt, fnOf, returned, callersOf, all, addWithAliases, calleeName };
}
