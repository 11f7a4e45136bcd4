// Every list nested in a record the page reads, and the rule it follows. A list the page shows
// loses only its unfit rows and fails only when none of them fits: then its record fails too (the
// answer is refused, or the record left out where the page shows what it can). A list the page
// acts on or saves back whole (an editor's list, a command line) either fails with one unfit row,
// so that nothing is run or saved without it, or keeps the rows it does not understand and saves
// them back unchanged; reading never shortens what the server keeps.
import { describe, expect, it } from "vitest";
import type { z } from "zod";
import { parseListing } from "../api/hubStore";
import { cliStatusShape } from "../config/CliPanel";
import { pythonCandidatesShape } from "../onboarding/backendInstall";
import { environmentCheckShape } from "../onboarding/onboardingState";
import { importShape } from "./advanced/RestoreReport";
import { profilesAnswer } from "./agent_manager/agentModel";
import { subTasksShape } from "./chat/chatEngine";
import { historyAnswerShape } from "./chat/history";
import { askUserShape, planShape } from "./chat/replyParts";
import { topologyShape } from "./dashboard/topologyModel";
import { validationShape } from "./identity/identityApi";
import { pageShape } from "./im/imApi";
import { mcpServersShape } from "./mcp/mcpModel";
import { graphShape } from "./memory/graphModel";
import { memoryListShape } from "./memory/memoryModel";
import { planShape as nodePlanShape } from "./org_editor/NodeTasksView";
import { entriesShape } from "./org_editor/OrgBlackboardPanel";
import { buildSaveBody, toCanvasEdge, toCanvasNode } from "./org_editor/orgModel";
import { orgProjectsShape, orgRecordShape, orgStatsShape, orgTaskShape } from "./org_editor/orgShapes";
import { listShape as pluginListShape, schemaShape } from "./plugins/pluginsApi";
import { zonesShape } from "./security/securityApi";
import { installedSkillsShape } from "./skills/skillModel";

interface NestedList {
  list: string;
  rule: "per row" | "strict";
  /** Reads an answer whose list holds `rows`; throws when the answer fails. */
  decode: (rows: unknown[]) => unknown;
  /** The list in what was read. */
  read: (decoded: never) => unknown[];
  good: unknown;
  bad: unknown;
}

const by = <S extends z.ZodType>(shape: S, answer: (rows: unknown[]) => unknown) => (rows: unknown[]) => shape.parse(answer(rows));
/** The list at `path`, missing reading as empty; a record on the way that is not there fails the read. */
const at = (...path: (string | number)[]) => (decoded: never) =>
  (path.reduce<unknown>((value, key) => (value as Record<string | number, unknown>)[key], decoded) ?? []) as unknown[];

const message = (part: string) => (rows: unknown[]) => ({ messages: [{ id: "m", role: "assistant", content: "x", timestamp: 1, [part]: rows }] });
const task = (field: string) => (rows: unknown[]) => ({ id: "t", [field]: rows });
const stats = (field: string) => (rows: unknown[]) => ({ [field]: rows });

const LISTS: NestedList[] = [
  { list: "a question's options", rule: "per row", decode: by(askUserShape, (rows) => ({ question: "q", options: rows })), read: at("options"), good: { id: "a", label: "A" }, bad: { label: "no id" } },
  { list: "a question's questions", rule: "per row", decode: by(askUserShape, (rows) => ({ question: "q", questions: rows })), read: at("questions"), good: { id: "q1", prompt: "p" }, bad: { prompt: "no id" } },
  {
    list: "the options of one of a question's questions",
    rule: "per row",
    decode: by(askUserShape, (rows) => ({ question: "q", questions: [{ id: "q1", prompt: "p", options: rows }] })),
    read: at("questions", 0, "options"),
    good: { id: 1, label: "one" },
    bad: null,
  },
  { list: "a plan's steps", rule: "per row", decode: by(planShape, (rows) => ({ status: "in_progress", steps: rows })), read: at("steps"), good: { id: "s1", description: "d" }, bad: "step" },
  { list: "a stored reply's reasoning summary", rule: "per row", decode: by(historyAnswerShape, message("chain_summary")), read: at("messages", 0, "chain_summary"), good: { iteration: 1 }, bad: 7 },
  {
    list: "the tools of a stored reply's reasoning step",
    rule: "per row",
    decode: by(historyAnswerShape, (rows) => message("chain_summary")([{ iteration: 1, tools: rows }])),
    read: at("messages", 0, "chain_summary", 0, "tools"),
    good: { name: "read_file" },
    bad: { input_preview: "no name" },
  },
  { list: "a stored reply's artifacts", rule: "per row", decode: by(historyAnswerShape, message("artifacts")), read: at("messages", 0, "artifacts"), good: { artifact_type: "file", file_url: "/f" }, bad: { artifact_type: "file" } },
  {
    list: "a stored reply's question's options",
    rule: "per row",
    decode: by(historyAnswerShape, (rows) => ({ messages: [{ id: "m", role: "assistant", content: "", timestamp: 1, ask_user: { question: "q", options: rows } }] })),
    read: at("messages", 0, "ask_user", "options"),
    good: { id: "a", label: "A" },
    bad: { label: "no id" },
  },
  { list: "a sub-agent's executed tools", rule: "per row", decode: by(subTasksShape, (rows) => [{ agent_id: "a", tools_executed: rows }]), read: at(0, "tools_executed"), good: "read_file", bad: {} },
  { list: "an IM message's reasoning summary", rule: "per row", decode: by(pageShape, (rows) => ({ messages: [{ id: 1, chain_summary: rows }], total: 1 })), read: at("messages", 0, "chain_summary"), good: { thinking_preview: "t" }, bad: "x" },
  {
    list: "the tools of an IM message's reasoning step",
    rule: "per row",
    decode: by(pageShape, (rows) => ({ messages: [{ id: 1, chain_summary: [{ tools: rows }] }], total: 1 })),
    read: at("messages", 0, "chain_summary", 0, "tools"),
    good: { name: "search" },
    bad: { name: 7 },
  },
  { list: "an organisation task's ancestors", rule: "per row", decode: by(orgTaskShape, task("ancestors")), read: at("ancestors"), good: { id: "a", title: "A" }, bad: { title: "no id" } },
  { list: "an organisation task's plan steps", rule: "per row", decode: by(orgTaskShape, task("plan_steps")), read: at("plan_steps"), good: { id: "s", title: "S" }, bad: { title: 7 } },
  { list: "an organisation task's subtasks", rule: "per row", decode: by(orgTaskShape, task("subtasks")), read: at("subtasks"), good: { id: "s" }, bad: { title: "no id" } },
  { list: "an organisation project's tasks", rule: "per row", decode: by(orgProjectsShape, (rows) => [{ id: "p", tasks: rows }]), read: at(0, "tasks"), good: { id: "t" }, bad: "task" },
  { list: "an organisation's node statistics", rule: "per row", decode: by(orgStatsShape, stats("per_node")), read: at("per_node"), good: { id: "n1" }, bad: { role_title: "no id" } },
  {
    list: "a node's external tools in the statistics",
    rule: "per row",
    decode: by(orgStatsShape, (rows) => ({ per_node: [{ id: "n1", external_tools: rows }] })),
    read: at("per_node", 0, "external_tools"),
    good: "browser",
    bad: {},
  },
  { list: "an organisation's anomalies", rule: "per row", decode: by(orgStatsShape, stats("anomalies")), read: at("anomalies"), good: { node_id: "n1" }, bad: { node_id: 7 } },
  { list: "an organisation's recent blackboard notes", rule: "per row", decode: by(orgStatsShape, stats("recent_blackboard")), read: at("recent_blackboard"), good: { content: "note" }, bad: "note" },
  { list: "an organisation's recent tasks", rule: "per row", decode: by(orgStatsShape, stats("recent_tasks")), read: at("recent_tasks"), good: { task: "t" }, bad: ["t"] },
  { list: "a blackboard note's tags", rule: "per row", decode: by(entriesShape, (rows) => [{ id: "e", tags: rows }]), read: at(0, "tags"), good: "urgent", bad: 7 },
  { list: "a node's active plan steps", rule: "per row", decode: by(nodePlanShape, (rows) => ({ task_id: "t", plan_steps: rows })), read: at("plan_steps"), good: { id: "s" }, bad: { id: 7 } },
  { list: "an agent's executed tools in the topology", rule: "per row", decode: by(topologyShape, (rows) => ({ nodes: [{ id: "a", tools_executed: rows }], edges: [] })), read: at("nodes", 0, "tools_executed"), good: "read_file", bad: null },
  { list: "an MCP server's tools", rule: "per row", decode: by(mcpServersShape, (rows) => ({ servers: [{ name: "s", tools: rows }] })), read: at("servers", 0, "tools"), good: { name: "t" }, bad: { name: 7 } },
  { list: "a plug-in's tags", rule: "per row", decode: by(pluginListShape, (rows) => ({ plugins: [{ id: "p", tags: rows }] })), read: at("plugins", 0, "tags"), good: "ai", bad: 7 },
  { list: "a plug-in's permissions", rule: "per row", decode: by(pluginListShape, (rows) => ({ plugins: [{ id: "p", permissions: rows }] })), read: at("plugins", 0, "permissions"), good: "net", bad: {} },
  { list: "a plug-in's granted permissions", rule: "per row", decode: by(pluginListShape, (rows) => ({ plugins: [{ id: "p", granted_permissions: rows }] })), read: at("plugins", 0, "granted_permissions"), good: "net", bad: {} },
  { list: "a plug-in's pending permissions", rule: "per row", decode: by(pluginListShape, (rows) => ({ plugins: [{ id: "p", pending_permissions: rows }] })), read: at("plugins", 0, "pending_permissions"), good: "net", bad: {} },
  { list: "a plug-in setting's choices", rule: "per row", decode: by(schemaShape, (rows) => ({ schema: { properties: { mode: { enum: rows } } } })), read: at("schema", "properties", "mode", "enum"), good: "fast", bad: {} },
  { list: "a plug-in's required settings", rule: "per row", decode: by(schemaShape, (rows) => ({ schema: { required: rows } })), read: at("schema", "required"), good: "mode", bad: {} },
  { list: "the files a restore skipped", rule: "per row", decode: by(importShape, (rows) => ({ skipped: rows })), read: at("skipped"), good: { name: "a.txt" }, bad: { reason: "no name" } },
  { list: "a memory's tags", rule: "per row", decode: by(memoryListShape, (rows) => ({ memories: [{ id: "m", tags: rows }] })), read: at("memories", 0, "tags"), good: "work", bad: {} },
  { list: "a memory graph node's entities", rule: "per row", decode: by(graphShape, (rows) => ({ nodes: [{ id: "n", entities: rows }], links: [] })), read: at("nodes", 0, "entities"), good: { name: "Ann" }, bad: "Ann" },
  { list: "a hub entry's tags", rule: "per row", decode: (rows) => parseListing("agents", { agents: [{ id: "a", tags: rows }] }), read: at("entries", 0, "tags"), good: "chat", bad: {} },
  { list: "an identity file check's errors", rule: "per row", decode: by(validationShape, (rows) => ({ errors: rows })), read: at("errors"), good: "bad heading", bad: {} },
  { list: "an identity file check's warnings", rule: "per row", decode: by(validationShape, (rows) => ({ warnings: rows })), read: at("warnings"), good: "long line", bad: {} },
  { list: "the environment check's conflicts", rule: "per row", decode: by(environmentCheckShape, (rows) => ({ zelmorvinRoot: "/r", conflicts: rows })), read: at("conflicts"), good: "port taken", bad: 7 },
  { list: "the registered command-line wrappers", rule: "per row", decode: by(cliStatusShape, (rows) => ({ registeredCommands: rows })), read: at("registeredCommands"), good: "zv", bad: 7 },
  { list: "a skill's configuration fields", rule: "per row", decode: by(installedSkillsShape, (rows) => ({ skills: [{ name: "s", config: rows }] })), read: at("skills", 0, "config"), good: { key: "API_KEY" }, bad: null },
  {
    list: "the choices of a skill's configuration field",
    rule: "per row",
    decode: by(installedSkillsShape, (rows) => ({ skills: [{ name: "s", config: [{ key: "MODE", type: "select", options: rows }] }] })),
    read: at("skills", 0, "config", 0, "options"),
    good: "fast",
    bad: {},
  },
  { list: "an agent profile's skills, edited and saved back", rule: "strict", decode: by(profilesAnswer, (rows) => ({ profiles: [{ id: "p", skills: rows }] })), read: at(0, "skills"), good: "search", bad: 7 },
  { list: "a security zone's folders, edited and saved back", rule: "strict", decode: by(zonesShape, (rows) => ({ workspace: rows, controlled: [], protected: [], forbidden: [] })), read: at("workspace"), good: "/w", bad: 7 },
  { list: "a Python candidate's command line, which the page runs", rule: "strict", decode: by(pythonCandidatesShape, (rows) => [{ command: rows, versionText: "3.12" }]), read: at(0, "command"), good: "python3", bad: 3 },
];

describe("lists nested in what the page reads", () => {
  it.each(LISTS.filter((entry) => entry.rule === "per row").map((entry) => [entry.list, entry] as const))(
    "%s: loses only its unfit rows, and fails only when none fits",
    (_list, entry) => {
      expect(entry.read(entry.decode([entry.good, entry.bad, entry.good]) as never)).toHaveLength(2);
      expect(entry.read(entry.decode([]) as never)).toEqual([]);
      expect(() => entry.read(entry.decode([entry.bad]) as never)).toThrow();
    },
  );

  it.each(LISTS.filter((entry) => entry.rule === "strict").map((entry) => [entry.list, entry] as const))(
    "%s: fails with one unfit row",
    (_list, entry) => {
      expect(entry.read(entry.decode([entry.good]) as never)).toHaveLength(1);
      expect(() => entry.decode([entry.good, entry.bad])).toThrow();
    },
  );
});

/** An organisation record whose list at `where` holds `rows`, read, edited (renamed), and the body its next save sends. */
function savedAfterAnEdit(where: (rows: unknown[]) => Record<string, unknown>, rows: unknown[]) {
  const record = orgRecordShape.parse({ id: "o1", name: "Alpha", description: "", status: "dormant", nodes: [], edges: [], ...where(rows) });
  const nodes = record.nodes.map(toCanvasNode);
  return buildSaveBody({ ...record, name: "Alpha renamed" }, nodes, record.edges.map(toCanvasEdge));
}

const NODE = { id: "n1", role_title: "CTO", position: { x: 0, y: 0 } };
const nodeList = (key: string) => (rows: unknown[]) => ({ nodes: [{ ...NODE, [key]: rows }] });

interface SavedBackList {
  list: string;
  where: (rows: unknown[]) => Record<string, unknown>;
  /** The list in the body the next save sends. */
  saved: (body: ReturnType<typeof savedAfterAnEdit>) => unknown[];
  understood: unknown;
  /** Rows of shapes the page does not understand. */
  others: unknown[];
}

const SAVED_BACK: SavedBackList[] = [
  ...["mcp_servers", "skills", "external_tools"].map((key) => ({
    list: `an organisation node's ${key}`,
    where: nodeList(key),
    saved: (body: ReturnType<typeof savedAfterAnEdit>) => (body.nodes[0] as Record<string, unknown>)[key] as unknown[],
    understood: "web",
    others: [{ name: "web", scope: "read" }, 7, null],
  })),
  {
    list: "an organisation's nodes",
    where: (rows) => ({ nodes: rows }),
    saved: (body) => body.nodes,
    understood: NODE,
    others: [{ role_title: "no id" }, "n9"],
  },
  {
    list: "an organisation's edges",
    where: (rows) => ({ nodes: [NODE, { ...NODE, id: "n2" }], edges: rows }),
    saved: (body) => body.edges,
    understood: { id: "e1", source: "n1", target: "n2" },
    others: [{ source: "n1", target: "n2" }],
  },
];

describe("lists the page saves back", () => {
  it.each(SAVED_BACK.map((entry) => [entry.list, entry] as const))("%s: the rows it does not understand go back unchanged", (_list, entry) => {
    const saved = entry.saved(savedAfterAnEdit(entry.where, [entry.understood, ...entry.others]));
    expect(saved).toHaveLength(1 + entry.others.length);
    for (const row of entry.others) expect(saved).toContainEqual(row);
  });

  it("an organisation node's field of another type than the editor's goes back as it came, unless the user set it", () => {
    const read = (extra: Record<string, unknown>) =>
      orgRecordShape.parse({ id: "o1", name: "A", description: "", status: "", nodes: [{ ...NODE, timeout_s: "300", mcp_servers: "web", ...extra }], edges: [] });
    const record = read({});
    const untouched = buildSaveBody(record, record.nodes.map(toCanvasNode), []).nodes[0];
    expect(untouched).toMatchObject({ timeout_s: "300", mcp_servers: "web" });
    const set = toCanvasNode({ ...record.nodes[0], timeout_s: 60, mcp_servers: ["files"] });
    expect(buildSaveBody(record, [set], []).nodes[0]).toMatchObject({ timeout_s: 60, mcp_servers: ["files"] });
  });
});
