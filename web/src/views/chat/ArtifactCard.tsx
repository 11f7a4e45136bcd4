// Files, pictures and recordings a reply produced, with download, reveal and open.
import { Download } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { downloadFile, logger, openFileWithDefault, showInFolder } from "../../platform";
import { artifactDisplayUrl, artifactDownloadUrl } from "./artifactUrls";
import { fileTypeBadge } from "./fileTypeBadge";
import { sizeText } from "../../ui/sizeText";
import type { ChatArtifact } from "./types";

export interface PreviewImage {
  displayUrl: string;
  downloadUrl: string;
  name: string;
}

const CLICK_DELAY_MS = 250;
// One pending single click for the whole page: a new click cancels it.
let pendingClick: ReturnType<typeof setTimeout> | null = null;

function onceClicked(action: () => void): void {
  if (pendingClick) clearTimeout(pendingClick);
  pendingClick = setTimeout(() => {
    pendingClick = null;
    action();
  }, CLICK_DELAY_MS);
}

function cancelClick(): void {
  if (pendingClick) clearTimeout(pendingClick);
  pendingClick = null;
}

const fail = (text: string) => (error: unknown) => logger.error("Chat", text, { error: String(error) });

export async function downloadAndReveal(url: string, name: string, failText: string): Promise<void> {
  try {
    await showInFolder(await downloadFile(url, name));
  } catch (error) {
    fail(failText)(error);
  }
}

async function downloadAndOpen(url: string, name: string, failText: string): Promise<void> {
  try {
    await openFileWithDefault(await downloadFile(url, name));
  } catch (error) {
    fail(failText)(error);
  }
}

export function ArtifactCard({
  artifact,
  apiBaseUrl,
  onPreview,
}: {
  artifact: ChatArtifact;
  apiBaseUrl: string;
  onPreview: (image: PreviewImage) => void;
}) {
  const { t } = useTranslation();
  const [audioFailed, setAudioFailed] = useState(false);
  const downloadUrl = artifactDownloadUrl(artifact, apiBaseUrl);
  const displayUrl = artifactDisplayUrl(artifact, apiBaseUrl);
  const caption = artifact.caption ? <div className="chat-muted">{artifact.caption}</div> : null;
  // An address that is no http(s) address or backend path is never shown, played or clicked.
  if (!downloadUrl || !displayUrl) return <FileCard artifact={artifact} downloadUrl={null} />;

  if (artifact.artifact_type === "image") {
    return (
      <div className="chat-artifact relative">
        <img
          src={displayUrl}
          alt={artifact.name ?? "image"}
          className="max-h-[400px] max-w-full cursor-pointer"
          onClick={() => onceClicked(() => onPreview({ displayUrl, downloadUrl, name: artifact.name || "image" }))}
          onDoubleClick={() => {
            cancelClick();
            void downloadAndOpen(downloadUrl, artifact.name || `image-${Date.now()}.png`, "图片打开失败");
          }}
        />
        <button
          type="button"
          className="chat-icon-button absolute right-2 top-2"
          title={t("chat.downloadImage", "保存图片")}
          onClick={() => void downloadAndReveal(downloadUrl, artifact.name || "image", "图片下载失败")}
        >
          <Download size={14} />
        </button>
        {caption}
      </div>
    );
  }
  if (artifact.artifact_type === "voice") {
    return (
      <div className="chat-artifact">
        {audioFailed ? (
          <div className="chat-muted">音频加载失败，请检查文件是否存在或格式是否支持</div>
        ) : (
          <audio controls preload="metadata" src={displayUrl} onError={() => setAudioFailed(true)} />
        )}
        {caption}
      </div>
    );
  }
  return <FileCard artifact={artifact} downloadUrl={downloadUrl} />;
}

/** A file's card; without an address it only names the file. */
function FileCard({ artifact, downloadUrl }: { artifact: ChatArtifact; downloadUrl: string | null }) {
  const badge = fileTypeBadge(artifact.name ?? "");
  const details = [sizeText(artifact.size), artifact.caption ?? ""].filter(Boolean).join(" · ");
  const content = (
    <>
      <span className="chat-file-badge" style={{ background: badge.color }}>
        {badge.label}
      </span>
      <span className="flex flex-col items-start">
        <span>{artifact.name}</span>
        {details && <span className="chat-muted">{details}</span>}
      </span>
    </>
  );
  if (!downloadUrl) return <div className="chat-artifact chat-file-card flex items-center gap-2">{content}</div>;
  return (
    <button
      type="button"
      className="chat-artifact chat-file-card flex items-center gap-2"
      onClick={() => onceClicked(() => void downloadAndReveal(downloadUrl, artifact.name || "file", "文件下载失败"))}
      onDoubleClick={() => {
        cancelClick();
        void downloadAndOpen(downloadUrl, artifact.name || "file", "文件打开失败");
      }}
    >
      {content}
    </button>
  );
}
