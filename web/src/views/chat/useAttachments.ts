// Pending attachments of the composer: picked files, pasted images, files dropped on the window and voice recordings.
import { useCallback, useEffect, useRef, useState, type ClipboardEvent } from "react";
import { z } from "zod";
import { sendWriteDecoded } from "../../api/backendWrite";
import { maybe } from "../../api/shapes";
import { i18n } from "../../i18n";
import { IS_DESKTOP, logger, onDragDrop, readFileBase64 } from "../../platform";
import { toastRequestFailure } from "../../ui/actionError";
import { sizeText } from "../../ui/sizeText";
import { extensionOf } from "./fileTypeBadge";
import type { AttachmentType, ChatAttachment } from "./types";

const uploadShape = z.object({ url: maybe.text });

export const MAX_VIDEO_BYTES = 7_340_032;
/** What the backend takes of a video once it is base64-encoded. */
const MAX_ENCODED_VIDEO_BYTES = 10 * 1024 * 1024;
export const PICKER_ACCEPT = "image/*,video/*,audio/*,.pdf,.txt,.md,.py,.js,.ts,.json,.csv";

export function typeOfMime(mime: string): AttachmentType {
  if (mime.startsWith("image/")) return "image";
  if (mime.startsWith("video/")) return "video";
  if (mime.startsWith("audio/")) return "voice";
  if (mime === "application/pdf") return "document";
  return "file";
}

const DROP_MIME: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  bmp: "image/bmp",
  svg: "image/svg+xml",
  mp4: "video/mp4",
  webm: "video/webm",
  avi: "video/x-msvideo",
  mov: "video/quicktime",
  mkv: "video/x-matroska",
  pdf: "application/pdf",
  txt: "text/plain",
  md: "text/plain",
  json: "application/json",
  csv: "text/csv",
};
const DROP_IMAGE = new Set(["png", "jpg", "jpeg", "gif", "webp", "bmp", "svg"]);
const DROP_VIDEO = new Set(["mp4", "webm", "avi", "mov", "mkv"]);

/** What a dropped path becomes before its content is read. */
export function droppedFile(path: string): { name: string; type: AttachmentType; mimeType: string } {
  const name = path.split(/[\\/]/).pop() || "file";
  const ext = extensionOf(name);
  const type: AttachmentType = DROP_IMAGE.has(ext) ? "image" : DROP_VIDEO.has(ext) ? "video" : "file";
  return { name, type, mimeType: DROP_MIME[ext] ?? "application/octet-stream" };
}

/** Decoded size of a data URL's content: three quarters of the characters after its first ",". */
export function dataUrlBytes(dataUrl: string): number {
  const comma = dataUrl.indexOf(",");
  return Math.floor(((comma >= 0 ? dataUrl.length - comma - 1 : dataUrl.length) * 3) / 4);
}

/** Refuses a video over the limit, saying its size and the limit; `key` names the text of where it came from. */
function videoTooLarge(key: "chat.videoTooLarge" | "chat.videoTooLargeDropped", bytes: number): void {
  window.alert(i18n.t(key, { size: sizeText(bytes), limit: sizeText(MAX_VIDEO_BYTES), encodedLimit: sizeText(MAX_ENCODED_VIDEO_BYTES) }));
}

function readDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

export function useAttachments(options: { apiBaseUrl: string; addSystem: (text: string) => void }) {
  const { apiBaseUrl, addSystem } = options;
  const [attachments, setAttachments] = useState<ChatAttachment[]>([]);
  const [dragging, setDragging] = useState(false);
  const [recording, setRecording] = useState(false);
  const recorder = useRef<MediaRecorder | null>(null);
  const baseRef = useRef(apiBaseUrl);
  baseRef.current = apiBaseUrl;
  const attachmentsRef = useRef(attachments);
  attachmentsRef.current = attachments;

  const add = useCallback((item: ChatAttachment) => setAttachments((list) => [...list, item]), []);

  const upload = useCallback(
    async (item: ChatAttachment, file: Blob) => {
      add(item);
      const form = new FormData();
      form.append("file", file, item.name);
      try {
        const body = await sendWriteDecoded(`${baseRef.current}/api/upload`, uploadShape, { body: form });
        const url = `${baseRef.current}${body.url ?? ""}`;
        setAttachments((list) => list.map((a) => (a === item ? { ...a, url } : a)));
      } catch (error) {
        setAttachments((list) => list.filter((a) => !(a.name === item.name && a.type === item.type && !a.url)));
        toastRequestFailure(i18n.t("chat.uploadFailed", { name: item.name }), error);
      }
    },
    [add],
  );

  const addFiles = useCallback(
    async (files: File[]) => {
      for (const file of files) {
        const type = typeOfMime(file.type);
        if (type === "video" && file.size > MAX_VIDEO_BYTES) {
          videoTooLarge("chat.videoTooLarge", file.size);
          continue;
        }
        const base: ChatAttachment = { type, name: file.name, size: file.size, mimeType: file.type };
        if (type === "image" || type === "video") {
          const url = await readDataUrl(file);
          add({ ...base, url, ...(type === "image" ? { previewUrl: url } : {}) });
        } else {
          void upload(base, file);
        }
      }
    },
    [add, upload],
  );

  const onPaste = useCallback(
    (event: ClipboardEvent) => {
      const images = [...event.clipboardData.items].filter((item) => item.kind === "file" && item.type.startsWith("image/"));
      if (!images.length) return;
      event.preventDefault();
      for (const item of images) {
        const file = item.getAsFile();
        if (!file) continue;
        void readDataUrl(file).then((url) =>
          add({ type: "image", name: `粘贴图片-${Date.now()}.png`, size: file.size, mimeType: file.type, url, previewUrl: url }),
        );
      }
    },
    [add],
  );

  // Dropped files reach the composer even while another view is shown, because the chat stays mounted.
  useEffect(() => {
    if (!IS_DESKTOP) return;
    let stop: (() => void) | null = null;
    let live = true;
    void onDragDrop({
      onEnter: () => setDragging(true),
      onOver: () => setDragging(true),
      onLeave: () => setDragging(false),
      onDrop: (paths: string[]) => {
        setDragging(false);
        for (const path of paths) {
          const info = droppedFile(path);
          readFileBase64(path)
            .then((url) => {
              if (info.type === "video" && dataUrlBytes(url) > MAX_VIDEO_BYTES) {
                videoTooLarge("chat.videoTooLargeDropped", dataUrlBytes(url));
                return;
              }
              add({ ...info, url, ...(info.type === "image" ? { previewUrl: url } : {}) });
            })
            .catch((error: unknown) => logger.error("Chat", "DragDrop read_file_base64 failed", { name: info.name, error: String(error) }));
        }
      },
    }).then((unlisten) => {
      if (live) stop = unlisten;
      else unlisten();
    });
    return () => {
      live = false;
      stop?.();
    };
  }, [add]);

  const toggleVoice = useCallback(async () => {
    if (recorder.current) {
      recorder.current.stop();
      return;
    }
    let stream: MediaStream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    } catch {
      addSystem(i18n.t("chat.micDenied"));
      return;
    }
    const chunks: Blob[] = [];
    const rec = new MediaRecorder(stream, { mimeType: "audio/webm" });
    rec.ondataavailable = (e) => e.data.size && chunks.push(e.data);
    rec.onstop = () => {
      stream.getTracks().forEach((track) => track.stop());
      recorder.current = null;
      setRecording(false);
      const blob = new Blob(chunks, { type: "audio/webm" });
      void upload(
        { type: "voice", name: `voice-${Date.now()}.webm`, previewUrl: URL.createObjectURL(blob), size: blob.size, mimeType: "audio/webm" },
        blob,
      );
    };
    recorder.current = rec;
    rec.start();
    setRecording(true);
  }, [addSystem, upload]);

  useEffect(() => () => recorder.current?.stop(), []);

  return { attachments, attachmentsRef, setAttachments, addFiles, onPaste, dragging, recording, toggleVoice };
}
