import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import BugReportDialog from "./BugReportDialog";
import { CAPTCHA_SCRIPT_URL, isInsideCaptcha, keepCaptchaOnTop, type CaptchaOptions } from "./captcha";
import { addImages, downloadAddress, MAX_IMAGE_BYTES } from "./feedbackModel";
import { EVENT_WAIT } from "../../test/eventWait";

vi.setConfig({ testTimeout: 20_000 });
initI18n("en");

const BASE = "http://127.0.0.1:18900";
let feedbackConfig: Record<string, unknown> = {};
let submitAnswer: () => Response = () => HttpResponse.json({ status: "ok", report_id: "R1" });
const forms: { path: string; entries: [string, string][] }[] = [];
const server = serveDuringTests(
  http.get(`${BASE}/api/system-info`, () => HttpResponse.json({ os: "linux" })),
  http.get(`${BASE}/api/feedback-config`, () => HttpResponse.json(feedbackConfig)),
  http.post(`${BASE}/api/:kind`, async ({ request, params }) => {
    const form = await request.formData();
    forms.push({
      path: String(params.kind),
      entries: [...form.entries()].map(([key, value]) => [key, typeof value === "string" ? value : "<file>"]),
    });
    return submitAnswer();
  }),
);

const image = (name: string, size = 10, type = "image/png") => {
  const file = new File(["x"], name, { type });
  Object.defineProperty(file, "size", { value: size });
  return file;
};

beforeAll(() => {
  URL.createObjectURL = vi.fn((file: Blob) => `blob:${(file as File).name}`);
  URL.revokeObjectURL = vi.fn();
});
beforeEach(() => {
  forms.length = 0;
  feedbackConfig = {};
  submitAnswer = () => HttpResponse.json({ status: "ok", report_id: "R1" });
});
afterEach(() => {
  vi.useRealTimers();
  server.resetHandlers();
  delete window.initAliyunCaptcha;
  document.head.querySelectorAll("script").forEach((script) => script.remove());
});

const fill = (title: string, description: string) => {
  fireEvent.change(screen.getByPlaceholderText(/Briefly describe|Describe the feature/), { target: { value: title } });
  fireEvent.change(screen.getByPlaceholderText(/What happened|Describe the use case/), { target: { value: description } });
};

describe("feedback form rules", () => {
  it("takes images only, under 10 MiB, at most ten", () => {
    const twelve = Array.from({ length: 12 }, (_, index) => image(`${index}.png`));
    expect(addImages([], twelve).map((file) => file.name)).toEqual(twelve.slice(0, 10).map((file) => file.name));
    expect(addImages([], [image("big.png", MAX_IMAGE_BYTES), image("ok.png", MAX_IMAGE_BYTES - 1), image("a.pdf", 5, "application/pdf")]).map((f) => f.name)).toEqual([
      "ok.png",
    ]);
  });

  it("keeps the saved package's address on the backend", () => {
    expect(downloadAddress(BASE, "/api/feedback/download/1")).toBe(`${BASE}/api/feedback/download/1`);
    expect(downloadAddress(BASE, "@evil.example/x")).toBeUndefined();
    expect(downloadAddress(BASE, undefined)).toBeUndefined();
  });

  it("raises the captcha's popups above the dialog and recognises its elements", async () => {
    const stop = keepCaptchaOnTop();
    const popup = document.createElement("div");
    popup.id = "nc_1_wrapper";
    const other = document.createElement("div");
    other.className = "toast";
    document.body.append(popup, other);
    await waitFor(() => expect(popup.style.getPropertyValue("z-index")).toBe("2147483647"));
    expect(other.style.getPropertyValue("z-index")).toBe("");
    stop();
    popup.remove();
    other.remove();
    const inner = document.createElement("span");
    const host = document.createElement("div");
    host.className = "aliyunCaptcha-window";
    host.append(inner);
    expect(isInsideCaptcha(inner)).toBe(true);
    expect(isInsideCaptcha(other)).toBe(false);
  });
});

describe("feedback dialog", () => {
  it("sends a feature request with contact fields and without the bug-only fields", async () => {
    render(<BugReportDialog httpApiBase={BASE} onClose={() => {}} />);
    fireEvent.click(screen.getByRole("tab", { name: "Feature Request" }));
    fill(" Dark mode ", " please ");
    fireEvent.change(screen.getByPlaceholderText("E-mail"), { target: { value: " a@b.c " } });
    fireEvent.click(screen.getByRole("button", { name: "Submit" }));
    expect(await screen.findByTestId("feedback-result")).toHaveTextContent("Feature request submitted successfully (ID: R1)");
    expect(forms).toEqual([
      {
        path: "feature-request",
        entries: [
          ["title", "Dark mode"],
          ["description", "please"],
          ["captcha_verify_param", "none"],
          ["contact_email", "a@b.c"],
          ["contact_wechat", ""],
        ],
      },
    ]);
  });

  it("sends a bug report with its images and flags, then clears the form but keeps the flags", async () => {
    render(<BugReportDialog httpApiBase={BASE} onClose={() => {}} />);
    fill("Crash", "on start");
    fireEvent.click(screen.getByLabelText("Upload recent logs"));
    fireEvent.drop(screen.getByTestId("feedback-drop-zone"), {
      dataTransfer: { files: [...Array.from({ length: 12 }, (_, index) => image(`${index}.png`)), image("doc.pdf", 5, "application/pdf")] },
    });
    expect(screen.getByTestId("feedback-previews").querySelectorAll("img")).toHaveLength(10);
    fireEvent.click(screen.getByRole("button", { name: "Submit" }));
    await screen.findByText("Report submitted successfully (ID: R1)");
    expect(forms[0].entries.map(([key]) => key)).toEqual([
      "title",
      "description",
      "captcha_verify_param",
      ...Array(10).fill("images"),
      "steps",
      "upload_logs",
      "upload_debug",
      "contact_email",
      "contact_wechat",
    ]);
    expect(forms[0].entries.slice(14, 16)).toEqual([
      ["upload_logs", "false"],
      ["upload_debug", "true"],
    ]);
    expect(screen.getByLabelText("Upload recent logs")).not.toBeChecked();
    expect(screen.queryByTestId("feedback-previews")).toBeNull();
    expect((screen.getByPlaceholderText("Briefly describe the problem") as HTMLInputElement).value).toBe("");
  });

  it("reports a failed upload, with the download button only when a package address came back", async () => {
    submitAnswer = () => HttpResponse.json({ status: "upload_failed", error: "timeout" });
    render(<BugReportDialog httpApiBase={BASE} onClose={() => {}} />);
    fill("Crash", "on start");
    fireEvent.click(screen.getByRole("button", { name: "Submit" }));
    const result = await screen.findByTestId("feedback-result");
    expect(result).toHaveTextContent("Upload failed (timeout).");
    expect(screen.queryByRole("button", { name: /Download Feedback Package/ })).toBeNull();
    expect((screen.getByPlaceholderText("Briefly describe the problem") as HTMLInputElement).value).toBe("Crash");

    submitAnswer = () => HttpResponse.json({ status: "upload_failed", download_url: "/api/feedback/pkg/1" });
    fireEvent.click(screen.getByRole("button", { name: "Submit" }));
    expect(await screen.findByRole("button", { name: /Download Feedback Package/ })).toBeInTheDocument();
    expect(screen.getByTestId("feedback-result")).toHaveTextContent("Upload failed. The report has been saved locally.");
    expect(screen.getByTestId("feedback-result")).not.toHaveTextContent("unknown");

    // a reason that is not words (cut JSON, a status line) is not shown
    for (const error of ['[{"loc":["body"],"msg":"too big",', "HTTP/1.1 413 Payload Too Large"]) {
      submitAnswer = () => HttpResponse.json({ status: "upload_failed", error });
      fireEvent.click(screen.getByRole("button", { name: "Submit" }));
      await waitFor(() => expect(screen.getByTestId("feedback-result")).toHaveTextContent("Upload failed. The report has been saved locally."));
      expect(screen.getByTestId("feedback-result").textContent).not.toMatch(/HTTP|\{|\[/);
    }

    submitAnswer = () => HttpResponse.text("boom", { status: 502 });
    fireEvent.click(screen.getByRole("button", { name: "Submit" }));
    await waitFor(() => expect(screen.getByTestId("feedback-result")).toHaveTextContent("boom"));
    expect(screen.getByTestId("feedback-result")).not.toHaveTextContent("HTTP 502");
  });

  it("puts the captcha in front of the submit and sends its verification parameter", async () => {
    feedbackConfig = { captcha_scene_id: "scene", captcha_prefix: "pfx" };
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { unmount } = render(<BugReportDialog httpApiBase={BASE} onClose={() => {}} />);
    // vi.waitFor moves the fake clock on at each check, past the set-up delay once the configuration arrived.
    const script = await vi.waitFor(
      () => {
        const found = document.head.querySelector("script");
        if (!found) throw new Error("no script yet");
        return found;
      },
      EVENT_WAIT,
    );
    expect(script.src).toBe(CAPTCHA_SCRIPT_URL);

    let options: CaptchaOptions | null = null;
    const destroy = vi.fn();
    window.initAliyunCaptcha = (given) => {
      options = given;
      given.getInstance({ destroy });
    };
    act(() => script.onload?.(new Event("load")));
    await act(() => vi.advanceTimersByTimeAsync(250));
    await vi.waitFor(() => expect(options).not.toBeNull());
    expect(options).toMatchObject({ SceneId: "scene", prefix: "pfx", mode: "popup", button: "#feedback-submit-btn", language: "en" });

    fill("Crash", "on start");
    fireEvent.click(screen.getByRole("button", { name: "Submit" }));
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(forms).toEqual([]);

    const verify = await options!.captchaVerifyCallback("token-1");
    expect(verify).toEqual({ captchaResult: true, bizResult: true });
    act(() => options!.onBizResultCallback());
    await vi.waitFor(() => expect(forms).toHaveLength(1));
    expect(forms[0].entries[2]).toEqual(["captcha_verify_param", "token-1"]);
    unmount();
    expect(destroy).toHaveBeenCalled();
  });
});
