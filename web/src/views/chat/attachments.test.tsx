import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ArtifactCard } from "./ArtifactCard";
import { dataUrlBytes, droppedFile, MAX_VIDEO_BYTES } from "./useAttachments";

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
