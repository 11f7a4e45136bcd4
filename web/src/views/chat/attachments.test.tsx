import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { changeLanguage, initI18n } from "../../i18n";
import { ArtifactCard } from "./ArtifactCard";
import { dataUrlBytes, droppedFile, MAX_VIDEO_BYTES, useAttachments } from "./useAttachments";

describe("dropped files", () => {
  it("types a dropped path by its extension", () => {
    expect(droppedFile("C:\\\\Users\\\\me\\\\Clip.MOV")).toEqual({ name: "Clip.MOV", type: "video", mimeType: "video/quicktime" });
    expect(droppedFile("/tmp/report.pdf")).toEqual({ name: "report.pdf", type: "file", mimeType: "application/pdf" });
    expect(droppedFile("/tmp/")).toEqual({ name: "file", type: "file", mimeType: "application/octet-stream" });
  });

  it("estimates a data URL's decoded size, refusing an 8 MB video", () => {
    const eightMb = `data:video/mp4;base64,${"A".repeat(Math.ceil((8 * 1_048_576 * 4) / 3))}`;
    expect(dataUrlBytes(eightMb)).toBeGreaterThan(MAX_VIDEO_BYTES);
    expect(dataUrlBytes("data:text/plain;base64,QUJD")).toBe(3);
  });
});

describe("a video picked over the limit", () => {
  it.each([
    ["zh", "视频文件过大 (7.5 MiB)，桌面端最大支持 7 MiB（base64 编码后需 < 10 MiB）"],
    ["en", "The video is too large (7.5 MiB): the desktop accepts at most 7 MiB (under 10 MiB once base64-encoded)"],
  ])("is refused in the page's language (%s), its size written as every size is", async (language, told) => {
    initI18n();
    await changeLanguage(language);
    const alert = vi.spyOn(window, "alert").mockImplementation(() => undefined);
    const { result } = renderHook(() => useAttachments({ apiBaseUrl: "", addSystem: vi.fn() }));
    const video = { name: "clip.mp4", type: "video/mp4", size: 7.5 * 1024 * 1024 } as File;
    await act(() => result.current.addFiles([video]));
    expect(alert).toHaveBeenCalledWith(told);
    expect(result.current.attachments).toEqual([]);
  });
});

describe("image artefacts", () => {
  it("opens the preview on a single click but not on a double click", () => {
    vi.useFakeTimers();
    try {
      const onPreview = vi.fn();
      render(<ArtifactCard artifact={{ artifact_type: "image", file_url: "/img.png", name: "img.png" }} apiBaseUrl="http://b" onPreview={onPreview} />);
      const image = screen.getByAltText("img.png");
      fireEvent.click(image);
      fireEvent.click(image);
      fireEvent.doubleClick(image);
      vi.advanceTimersByTime(300);
      expect(onPreview).not.toHaveBeenCalled();
      fireEvent.click(image);
      vi.advanceTimersByTime(300);
      expect(onPreview).toHaveBeenCalledWith({ displayUrl: "http://b/img.png", downloadUrl: "http://b/img.png", name: "img.png" });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("artefact addresses that are no web address", () => {
  it("keep only http(s) addresses and backend paths", async () => {
    const { artifactDownloadUrl } = await import("./artifactUrls");
    const url = (file_url: string, base: string) => artifactDownloadUrl({ artifact_type: "file", file_url }, base, null);
    // the page runs at http://localhost:3000/ here
    const cases: [string, string, string | null][] = [
      ["/api/files/a.pdf", "", "/api/files/a.pdf"],
      ["/api/files/a.pdf", "http://b", "http://b/api/files/a.pdf"],
      ["HTTPS://x/y", "", "HTTPS://x/y"],
      ["javascript:alert(1)", "", null],
      ["javascript:alert(1)", "http://b", null],
      [" javascript:alert(1)", "", null],
      ["data:text/html,<script>alert(1)</script>", "", null],
      ["//evil.example/x", "", null],
      ["/\\evil.example/x", "", null],
      ["httpx://x/y", "", null],
      ["files/a.pdf", "http://b", null],
    ];
    for (const [fileUrl, base, expected] of cases) expect([fileUrl, base, url(fileUrl, base)]).toEqual([fileUrl, base, expected]);
  });

  it("a javascript: file is shown by name, and clicking it opens or downloads nothing", () => {
    vi.useFakeTimers();
    const clicked = vi.spyOn(HTMLAnchorElement.prototype, "click");
    try {
      for (const artifact_type of ["file", "image", "voice"]) {
        const { unmount } = render(
          <ArtifactCard artifact={{ artifact_type, file_url: "javascript:alert(1)", name: "x.pdf" }} apiBaseUrl="" onPreview={vi.fn()} />,
        );
        expect(screen.queryByRole("button")).toBeNull();
        expect(document.querySelector("img, audio")).toBeNull();
        fireEvent.click(screen.getByText("x.pdf"));
        fireEvent.doubleClick(screen.getByText("x.pdf"));
        vi.advanceTimersByTime(300);
        unmount();
      }
      expect(clicked).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it("the browser download refuses anything but http(s)", async () => {
    const { downloadFile } = await import("../../platform");
    const clicked = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => undefined);
    await expect(downloadFile("javascript:alert(1)", "x")).rejects.toThrow(/only http and https/);
    await expect(downloadFile("data:text/html,x", "x")).rejects.toThrow(/only http and https/);
    expect(clicked).not.toHaveBeenCalled();
    await downloadFile("/api/files/a.pdf", "a.pdf");
    expect(clicked).toHaveBeenCalledTimes(1);
  });
});
