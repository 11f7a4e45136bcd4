import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import i18n from "i18next";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ViewProps } from "../../services/AppServices";
import SchedulerView from "./SchedulerView";
import { describeTrigger, formToTrigger, groupTargets, inTab, shortChatId, triggerToForm, type ScheduledTask } from "./schedulerModel";

const page = vi.hoisted(() => ({ toastError: vi.fn(), toastSuccess: vi.fn() }));
vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  toastError: page.toastError,
  toastSuccess: page.toastSuccess,
  onWsEvent: () => () => undefined,
}));

initI18n("en");
const t = i18n.t.bind(i18n);

const BASE = "http://127.0.0.1:18900";
const task = (over: Partial<ScheduledTask>): ScheduledTask => ({
  id: "t1",
  name: "Standup",
  task_type: "reminder",
  trigger_type: "cron",
  trigger_config: { cron: "30 8 * * 1" },
  status: "scheduled",
  enabled: true,
  deletable: true,
  reminder_message: "daily standup",
  ...over,
});

let tasks: ScheduledTask[];
let answer: Record<string, unknown>;
const requests: Array<{ method: string; path: string; body?: unknown }> = [];
const server = serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.get(`${BASE}/api/scheduler/tasks`, () => HttpResponse.json({ tasks })),
  http.get(`${BASE}/api/scheduler/channels`, () =>
    HttpResponse.json({ channels: [{ channel_id: "feishu:b1", chat_id: "oc_1234567890abcdefghij", chat_type: "group", chat_name: "Team", bot_display_name: "Helper" }] }),
  ),
  http.all(`${BASE}/api/scheduler/tasks*`, async ({ request }) => {
    const text = await request.text();
    requests.push({ method: request.method, path: new URL(request.url).pathname, body: text ? JSON.parse(text) : undefined });
    return HttpResponse.json(answer);
  }),
);

beforeEach(() => {
  tasks = [];
  answer = { ok: true };
  requests.length = 0;
  page.toastError.mockReset();
  page.toastSuccess.mockReset();
});
afterEach(() => server.resetHandlers());

function renderView(props: Partial<ViewProps> = {}) {
  const askConfirm = vi.fn();
  render(<SchedulerView {...({ serviceRunning: true, apiBaseUrl: BASE, askConfirm, ...props } as unknown as ViewProps)} />);
  return { askConfirm };
}

describe("scheduler model", () => {
  it("puts paused tasks only under all, and disabled-but-enabled ones under active", () => {
    const paused = task({ status: "disabled", enabled: false });
    const waiting = task({ status: "disabled", enabled: true });
    expect([inTab(paused, "active"), inTab(paused, "completed"), inTab(paused, "all")]).toEqual([false, false, true]);
    expect(inTab(waiting, "active")).toBe(true);
  });

  it.each([
    [{ interval_seconds: 90 }, "Every 1.5 minutes", { intervalValue: 90, intervalUnit: "seconds" }],
    [{ interval_hours: 2 }, "Every 2 hours", { intervalValue: 2, intervalUnit: "hours" }],
    [{ interval_minutes: 0 }, "Every 0 minutes", { intervalValue: 1, intervalUnit: "seconds" }],
    [{ interval: 2880 }, "Every 2 days", { intervalValue: 2, intervalUnit: "days" }],
    [{ interval_seconds: 45 }, "Every 45s", { intervalValue: 45, intervalUnit: "seconds" }],
  ])("describes and edits the interval %j", (config, text, form) => {
    const item = task({ trigger_type: "interval", trigger_config: config });
    expect(describeTrigger(item, t)).toBe(text);
    expect(triggerToForm(item)).toMatchObject({ scheduleMode: "interval", ...form });
  });

  it("reads cron texts as daily, weekly, monthly or custom", () => {
    expect(describeTrigger(task({}), t)).toBe("Weekly Mon 08:30");
    expect(triggerToForm(task({}))).toMatchObject({ scheduleMode: "weekly", weekday: 1, timeHour: 8, timeMinute: 30 });
    expect(describeTrigger(task({ trigger_config: { cron: "5 7 * * *" } }), t)).toBe("Daily 07:05");
    expect(describeTrigger(task({ trigger_config: { cron: "0 9 15 * *" } }), t)).toBe("Monthly 15 09:00");
    expect(describeTrigger(task({ trigger_config: { cron: "*/5 * * * *" } }), t)).toBe("*/5 * * * *");
    expect(triggerToForm(task({ trigger_config: { cron: "*/5 * * * *" } }))).toMatchObject({ scheduleMode: "custom", cronExpr: "*/5 * * * *" });
  });

  it("writes form schedules as backend triggers", () => {
    const base = triggerToForm(task({}));
    expect(formToTrigger({ ...base, scheduleMode: "once", runAt: "2025-03-01T07:45" })).toEqual({ trigger_type: "once", trigger_config: { run_at: "2025-03-01 07:45" } });
    expect(formToTrigger({ ...base, scheduleMode: "interval", intervalValue: 3, intervalUnit: "hours" })).toEqual({ trigger_type: "interval", trigger_config: { interval_minutes: 180 } });
    expect(formToTrigger({ ...base, scheduleMode: "monthly", dayOfMonth: 3, timeHour: 7, timeMinute: 5 })).toEqual({ trigger_type: "cron", trigger_config: { cron: "5 7 3 * *" } });
    expect(formToTrigger({ ...base, scheduleMode: "custom", cronExpr: " 0 1 * * * " }).trigger_config).toEqual({ cron: " 0 1 * * * " });
  });

  it("groups targets by platform and bot and shortens long chat ids", () => {
    expect(shortChatId("oc_1234567890abcdefghij")).toBe("oc_12345…efghij");
    expect(groupTargets([{ channel_id: "feishu:b1", chat_id: "1" }, { channel_id: "telegram", chat_id: "2" }, { channel_id: "feishu:b1", chat_id: "3", bot_display_name: "" }]).map((g) => [g.label, g.targets.length])).toEqual([
      ["飞书 · b1", 2],
      ["Telegram", 1],
    ]);
  });
});

describe("SchedulerView", () => {
  it("validates the form in order and creates a reminder", async () => {
    renderView();
    await screen.findByText("No scheduled tasks");
    fireEvent.click(screen.getByRole("button", { name: "New Task" }));
    const submit = () => fireEvent.submit(document.querySelector("form.sched-form")!);
    submit();
    expect(page.toastError).toHaveBeenLastCalledWith("Please enter a task name");
    fireEvent.change(screen.getByPlaceholderText("Please enter a task name"), { target: { value: "  Water  " } });
    submit();
    expect(page.toastError).toHaveBeenLastCalledWith("Please choose a run time");
    fireEvent.change(screen.getByLabelText("Y"), { target: { value: String(new Date().getFullYear() + 1) } });
    submit();
    expect(page.toastError).toHaveBeenLastCalledWith("Please enter the reminder text");
    fireEvent.change(screen.getByPlaceholderText("Please enter the reminder text"), { target: { value: "drink" } });
    fireEvent.click(screen.getByRole("button", { name: "Notify" }));
    expect(screen.getByRole("group", { name: "飞书 · Helper" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("option", { name: "👥 Team" }));
    submit();
    await waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0]).toMatchObject({
      method: "POST",
      path: "/api/scheduler/tasks",
      body: { name: "Water", task_type: "reminder", trigger_type: "once", reminder_message: "drink", prompt: "", channel_id: "feishu:b1", chat_id: "oc_1234567890abcdefghij", enabled: true },
    });
    expect((requests[0].body as { trigger_config: { run_at: string } }).trigger_config.run_at).toMatch(new RegExp(`^${new Date().getFullYear() + 1}-\\d\\d-\\d\\d \\d\\d:00$`));
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith("Task created"));
  });

  it("the date's \"--\" choice takes that part from today instead of writing 0", async () => {
    tasks = [task({ trigger_type: "once", trigger_config: { run_at: "2025-03-01 07:43" } })];
    renderView();
    fireEvent.click(within(await screen.findByTestId("task-t1")).getByRole("button", { name: "Edit Task" }));
    fireEvent.change(screen.getByLabelText("Y"), { target: { value: "" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(requests).toHaveLength(1));
    expect((requests[0].body as { trigger_config: unknown }).trigger_config).toEqual({ run_at: `${new Date().getFullYear()}-03-01 07:43` });
  });

  it("keeps the form open with the backend's error, and keeps a stale target selectable", async () => {
    tasks = [task({ trigger_type: "once", trigger_config: { run_at: "2025-03-01 07:43" }, channel_id: "telegram", chat_id: "gone" })];
    answer = { error: "bad time" };
    renderView();
    const card = await screen.findByTestId("task-t1");
    fireEvent.click(within(card).getByRole("button", { name: "Edit Task" }));
    expect(screen.getByRole("button", { name: "Notify" })).toHaveTextContent("⚠ Telegram · gone");
    expect(screen.getByText("This channel is currently offline or has been removed. Notifications cannot be delivered when the task runs.")).toBeInTheDocument();
    expect(screen.getByLabelText("D")).toHaveValue("1");
    expect(screen.getByLabelText("hour")).toHaveValue("7");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(page.toastError).toHaveBeenCalledWith("Task not updated", { description: "bad time" }));
    expect(requests[0]).toMatchObject({ method: "PUT", path: "/api/scheduler/tasks/t1" });
    expect((requests[0].body as { trigger_config: unknown }).trigger_config).toEqual({ run_at: "2025-03-01 07:43" });
    expect(screen.getByRole("button", { name: "Save" })).toBeInTheDocument();
  });

  // a task as the backend sends it, with fields and trigger settings the form does not show
  const READ = task({
    trigger_type: "once",
    trigger_config: { run_at: "2031-03-01 07:43:30", timezone: "Asia/Shanghai" },
    prompt: "kept prompt",
    silent: true,
    metadata: { source: "chat" },
    next_run: "2031-03-01T07:43:30",
    run_count: 2,
  });
  const { id: _id, status: _status, deletable: _deletable, next_run: _next, run_count: _runs, ...sentBack } = READ;
  it.each([
    { edit: "the name", change: () => fireEvent.change(screen.getByPlaceholderText("Please enter a task name"), { target: { value: "Standup 2" } }), sent: { ...sentBack, name: "Standup 2" } },
    {
      edit: "the run time",
      change: () => fireEvent.change(screen.getByLabelText("hour"), { target: { value: "9" } }),
      sent: { ...sentBack, trigger_config: { run_at: "2031-03-01 09:43", timezone: "Asia/Shanghai" } },
    },
  ])("a save after editing $edit sends back every field it read and did not edit", async ({ change, sent }) => {
    tasks = [READ];
    renderView();
    fireEvent.click(within(await screen.findByTestId("task-t1")).getByRole("button", { name: "Edit Task" }));
    change();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0]).toEqual({ method: "PUT", path: "/api/scheduler/tasks/t1", body: sent });
  });

  it("hides delete for system tasks and deletes others after confirmation", async () => {
    tasks = [task({}), task({ id: "sys", name: "Cleanup", deletable: false })];
    const { askConfirm } = renderView();
    const system = await screen.findByTestId("task-sys");
    expect(within(system).getByText("System")).toBeInTheDocument();
    expect(within(system).queryByRole("button", { name: "Delete" })).not.toBeInTheDocument();
    fireEvent.click(within(screen.getByTestId("task-t1")).getByRole("button", { name: "Delete" }));
    expect(askConfirm.mock.calls[0][0]).toBe('Are you sure you want to delete task "Standup"?');
    await act(async () => askConfirm.mock.calls[0][1]());
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith("Task deleted"));
    expect(requests[0]).toMatchObject({ method: "DELETE", path: "/api/scheduler/tasks/t1" });
  });

  it("filters by tab and search", async () => {
    tasks = [task({}), task({ id: "t2", name: "Report", status: "completed", task_type: "task", prompt: "weekly report", reminder_message: null })];
    renderView();
    await screen.findByTestId("task-t1");
    expect(screen.getByRole("tab", { name: "Finished (1)" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("tab", { name: "All (2)" }));
    fireEvent.change(screen.getByPlaceholderText("Search tasks"), { target: { value: " WEEKLY " } });
    expect(screen.queryByTestId("task-t1")).not.toBeInTheDocument();
    expect(screen.getByTestId("task-t2")).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText("Search tasks"), { target: { value: "nothing" } });
    expect(screen.getByText("No matching tasks")).toBeInTheDocument();
  });
});
