// The shapes of the organisation backend's answers. A node or edge with a missing or
// mistyped field takes the editor's default for it, and a text list keeps its text entries for
// the editor; what the editor does not take (a mistyped field, a list's other entries, a row
// without an id) is kept as read and saved back unchanged, so reading never shortens a record.
import { z } from "zod";
import { answerList, shownList, maybe, optNumber, optText, textField } from "../../api/shapes";
import { newEdge, newNode, type OrgEdge, type OrgListEntry, type OrgNode, type OrgRecord, type Unread } from "./orgModel";
import type { OrgProject, OrgTask } from "./projectModel";
import type { NodeRuntime, NodeStats, OrgStats } from "./liveModel";

/**
 * The fields of `value` typed as the same field in `model` (missing fields stay missing, as the
 * editor reads every field but the id as optional), and the others as they were read.
 */
function byType<T extends Record<string, unknown>>(model: T, value: Record<string, unknown>): { taken: T; unread: Unread } {
  const taken: Record<string, unknown> = {};
  const unread: Unread = { fields: {}, entries: {} };
  for (const [key, field] of Object.entries(value)) {
    const expected = key === "_unread" ? Symbol("the editor's own") : model[key];
    const fits =
      expected === undefined ||
      (expected === null
        ? field === null || typeof field === "string"
        : typeof field === typeof expected && Array.isArray(field) === Array.isArray(expected));
    if (fits) taken[key] = field;
    else unread.fields[key] = field;
  }
  return { taken: taken as T, unread };
}

/** `record` with `unread` beside it, when there is any. */
function keeping<T extends { _unread?: Unread }>(record: T, unread: Unread): T {
  if (Object.keys(unread.fields).length > 0 || Object.keys(unread.entries).length > 0) record._unread = unread;
  return record;
}

/** The rows of a list the editor shows and saves back whole: those that fit, and the others kept aside. */
function rowsAndOthers<S extends z.ZodType>(item: S) {
  return z.array(z.unknown()).transform((rows, context) => {
    const fit: z.output<S>[] = [];
    const others: unknown[] = [];
    for (const row of rows) {
      const result = item.safeParse(row);
      if (result.success) fit.push(result.data as z.output<S>);
      else others.push(row);
    }
    if (rows.length > 0 && fit.length === 0) {
      context.addIssue({ code: "custom", message: "no row has the expected shape" });
      return z.NEVER;
    }
    return { fit, others };
  });
}

const position = z.object({ x: z.number(), y: z.number() });

/** The text of a running task: a number reads as its text, anything else that is not text as missing. */
export const taskText = z
  .union([z.string(), z.number()])
  .transform(String)
  .optional()
  .catch(undefined);

const runtimeFields = {
  idle_seconds: maybe.number,
  pending_messages: maybe.number,
  plan_progress: z.object({ completed: maybe.number, total: maybe.number }).optional().catch(undefined),
  delegated_summary: z
    .object({ in_progress: maybe.number, completed: maybe.number, total: maybe.number })
    .optional()
    .catch(undefined),
  external_tools: shownList(z.string()).optional(),
  running_since: maybe.time,
  recent_activity_ts: maybe.time,
  last_watchdog_action: maybe.text,
};

const nodeRuntimeShape = z.object({ ...runtimeFields, anomaly: z.unknown().optional() }) satisfies z.ZodType<NodeRuntime>;

const isText = (entry: unknown): entry is string => typeof entry === "string";

export const orgNodeShape: z.ZodType<OrgNode> = z.looseObject({ id: z.string().min(1) }).transform((raw) => {
  const { taken: node, unread } = byType(newNode("", ""), raw);
  delete unread.fields.position;
  node.position = position.safeParse(raw.position).data ?? { x: 0, y: 0 };
  for (const key of ["mcp_servers", "skills", "external_tools"] as const) {
    const list = raw[key];
    if (!Array.isArray(list) || list.every(isText)) continue;
    node[key] = list.filter(isText);
    unread.entries[key] = list.filter((entry) => !isText(entry));
  }
  // fields the editor only reads, with no default to compare against
  node.current_task = taskText.parse(raw.current_task);
  node._runtime = nodeRuntimeShape.optional().catch(undefined).parse(raw._runtime);
  node.auto_clone_enabled = maybe.flag.parse(raw.auto_clone_enabled);
  node.auto_clone_threshold = maybe.number.parse(raw.auto_clone_threshold);
  node.auto_clone_max = maybe.number.parse(raw.auto_clone_max);
  for (const key of ["current_task", "_runtime", "auto_clone_enabled", "auto_clone_threshold", "auto_clone_max"] as const) {
    if (node[key] === undefined) delete node[key];
  }
  return keeping(node, unread);
});

export const orgEdgeShape: z.ZodType<OrgEdge> = z
  .looseObject({ id: z.string().min(1), source: z.string().min(1), target: z.string().min(1) })
  .transform((raw) => {
    const { taken, unread } = byType(newEdge(raw.source, raw.target), raw);
    return keeping(taken, unread);
  });

export const orgRecordShape: z.ZodType<OrgRecord> = z.looseObject({
  id: z.string().min(1),
  name: textField(),
  description: textField(),
  status: textField(),
  operation_mode: optText.catch(undefined),
  core_business: optText.catch(undefined),
  user_persona: z
    .object({ title: textField(), display_name: textField(), description: textField() })
    .optional()
    .catch(undefined),
  nodes: rowsAndOthers(orgNodeShape),
  edges: rowsAndOthers(orgEdgeShape),
}).transform(({ nodes, edges, ...record }) => {
  const org: OrgRecord = { ...record, nodes: nodes.fit, edges: edges.fit };
  if (nodes.others.length > 0 || edges.others.length > 0) org.rowsNotShown = { nodes: nodes.others, edges: edges.others };
  return org;
});

export const orgListShape: z.ZodType<OrgListEntry[]> = answerList(
  z.object({ id: z.string().min(1), name: textField(), node_count: z.number().catch(0), status: textField() }),
);

const timeValue = z.union([z.string(), z.number()]);

export const orgTaskShape: z.ZodType<OrgTask> = z.lazy(() =>
  z.looseObject({
    id: z.string().min(1),
    title: textField(),
    description: optText.catch(undefined),
    status: textField("todo"),
    assignee_node_id: z.string().nullish().catch(null),
    delegated_by: z.string().nullish().catch(null),
    progress_pct: optNumber.catch(undefined),
    created_at: timeValue.optional().catch(undefined),
    started_at: timeValue.nullish().catch(null),
    delivered_at: timeValue.nullish().catch(null),
    completed_at: timeValue.nullish().catch(null),
    ancestors: shownList(z.object({ id: z.string(), title: textField() })),
    plan_steps: shownList(z.object({ id: optText, title: optText, description: optText, status: optText })),
    subtasks: shownList(orgTaskShape),
  }),
);

export const orgProjectsShape: z.ZodType<OrgProject[]> = answerList(
  z.looseObject({
    id: z.string().min(1),
    name: textField(),
    description: optText.catch(undefined),
    project_type: optText.catch(undefined),
    status: optText.catch(undefined),
    tasks: shownList(orgTaskShape),
  }),
);

const nodeStatsShape = z.object({
  id: z.union([z.string().min(1), z.number()]).transform(String),
  role_title: maybe.text,
  department: maybe.text,
  avatar: maybe.text,
  status: maybe.text,
  current_task: taskText,
  current_task_title: taskText,
  is_clone: maybe.flag,
  ...runtimeFields,
}) satisfies z.ZodType<NodeStats>;

const recentTaskShape = z.object({
  t: maybe.time,
  type: maybe.text,
  from: maybe.text,
  to: maybe.text,
  task: taskText,
  status: maybe.text,
});

const blackboardNoteShape = z.object({ memory_type: maybe.text, source_node: maybe.text, content: taskText });

export const orgStatsShape: z.ZodType<OrgStats> = z.looseObject({
  name: optText.catch(undefined),
  health: optText.catch(undefined),
  node_count: optNumber.catch(undefined),
  node_stats: z.record(z.string(), z.number()).optional().catch(undefined),
  uptime_s: optNumber.catch(undefined),
  total_tasks_completed: optNumber.catch(undefined),
  total_messages_exchanged: optNumber.catch(undefined),
  pending_messages: optNumber.catch(undefined),
  pending_approvals: optNumber.catch(undefined),
  per_node: shownList(nodeStatsShape).optional(),
  anomalies: shownList(z.object({ node_id: optText, role_title: optText, type: optText, message: z.unknown().optional() })).optional(),
  recent_blackboard: shownList(blackboardNoteShape).optional(),
  recent_tasks: shownList(recentTaskShape).optional(),
  department_workload: z
    .record(z.string(), z.object({ total: z.number(), busy: z.number() }))
    .optional()
    .catch(undefined),
});
