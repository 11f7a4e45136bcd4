// The page's words are in its language packs, so that the English page reads English: a literal
// with Chinese in the page's source (outside the packs and the tests) is one of the listed
// exceptions, or a fault. The list says why each one stands: words the page matches or draws
// rather than shows as text, and texts not moved into the packs yet. A literal added without its
// entry fails here, and so does an entry whose literal is gone.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";
import allowed from "./chineseLiterals.allowed.json";

// the tests run from the page's folder
const SOURCE = join(process.cwd(), "src");
const HAN = /[\u3400-\u9fff\uf900-\ufaff]/;

/** The page's own source files: not the tests, their helpers, nor the language packs. */
function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === "test" || entry.name === "locales" ? [] : sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** The string, template and JSX text literals of `source` that hold Han characters, trimmed. */
export function hanLiterals(path: string, source: string): string[] {
  const file = ts.createSourceFile(path, source, ts.ScriptTarget.Latest, false, path.endsWith(".tsx") ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const found = new Set<string>();
  const visit = (node: ts.Node) => {
    const texts = ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)
      ? [node.text]
      : ts.isTemplateExpression(node)
        ? [node.head.text, ...node.templateSpans.map((span) => span.literal.text)]
        : ts.isJsxText(node)
          ? [node.text]
          : [];
    for (const text of texts) if (HAN.test(text)) found.add(text.trim());
    ts.forEachChild(node, visit);
  };
  visit(file);
  return [...found];
}

/** Each reason's files and their literals, as one map of file to literals. */
function allowedByFile(): Map<string, Set<string>> {
  const byFile = new Map<string, Set<string>>();
  for (const [reason, files] of Object.entries(allowed)) {
    if (typeof files === "string" || reason.startsWith("//")) continue;
    for (const [file, literals] of Object.entries(files as Record<string, string[]>)) {
      const set = byFile.get(file) ?? byFile.set(file, new Set()).get(file)!;
      literals.forEach((literal) => set.add(literal));
    }
  }
  return byFile;
}

describe("Chinese in the page's source", () => {
  it("finds the literals of every kind and none in comments", () => {
    const source = `// 注释
const a = "甲"; const b = '乙'; const c = \`丙\${a}丁\`;
/* 注释 */ const d = <p title="戊">己 {a} 庚</p>; const e = "plain";`;
    expect(hanLiterals("x.tsx", source).sort()).toEqual(["丙", "丁", "甲", "乙", "己", "庚", "戊"].sort());
  });

  it("stands only where the list names it", () => {
    const listed = allowedByFile();
    const unlisted: string[] = [];
    const gone: string[] = [];
    const files = sourceFiles(SOURCE);
    for (const path of files) {
      const source = readFileSync(path, "utf8");
      const name = relative(SOURCE, path);
      const literals = HAN.test(source) ? hanLiterals(path, source) : [];
      const mine = listed.get(name) ?? new Set();
      for (const literal of literals) if (!mine.has(literal)) unlisted.push(`${name}: ${literal}`);
      for (const literal of mine) if (!literals.includes(literal)) gone.push(`${name}: ${literal}`);
      listed.delete(name);
    }
    for (const [name, literals] of listed) for (const literal of literals) gone.push(`${name}: ${literal}`);
    expect(unlisted, "Chinese literals outside the language packs (move them there, or list them with their reason)").toEqual([]);
    expect(gone, "listed literals no longer in the source (remove them from the list)").toEqual([]);
  });
});
