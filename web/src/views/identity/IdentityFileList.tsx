// The left column: source files and compiled files, each in the backend's order.
import { useTranslation } from "react-i18next";
import { ReadFailure, ReadLoading } from "../../ui/ReadState";
import type { Read } from "../../ui/useRead";
import { displayName, type IdentityFile } from "./identityModel";

interface IdentityFileListProps {
  files: Read<IdentityFile[]>;
  openName: string | null;
  onOpen: (name: string) => void;
}

export function IdentityFileList({ files: read, openName, onOpen }: IdentityFileListProps) {
  const files = read.data ?? [];
  const { t } = useTranslation();
  const group = (title: string, entries: IdentityFile[]) => (
    <div key={title} className="flex flex-col gap-0.5">
      <div className="px-2 pt-2 pb-1 text-xs font-semibold uppercase text-muted-foreground">{title}</div>
      {entries.map((file) => (
        <div
          key={file.name}
          role="button"
          tabIndex={0}
          data-testid={`identity-file-${file.name}`}
          className={`flex cursor-pointer items-center gap-1 rounded-md px-2 py-1 text-sm ${
            openName === file.name ? "bg-[var(--nav-active)] font-semibold" : "hover:bg-[var(--nav-hover)]"
          } ${file.exists ? "" : "text-muted-foreground opacity-50"}`}
          onClick={() => onOpen(file.name)}
          onKeyDown={(event) => {
            if (event.key === "Enter") onOpen(file.name);
          }}
        >
          <span className="min-w-0 flex-1 truncate">{displayName(file.name)}</span>
          {file.restricted && <span title="Restricted">⚠</span>}
          {file.is_runtime && (
            <span title="Compiled" className="rounded bg-[var(--bg-subtle)] px-1 text-[10px]">
              RT
            </span>
          )}
        </div>
      ))}
    </div>
  );
  return (
    <nav className="flex shrink-0 flex-col gap-2 overflow-y-auto" style={{ width: 220 }}>
      <ReadFailure read={read} />
      {read.data === undefined
        ? !read.failed && <ReadLoading />
        : [
            group(t("identity.sourceFiles"), files.filter((file) => !file.is_runtime)),
            group(t("identity.runtimeFiles"), files.filter((file) => file.is_runtime)),
          ]}
    </nav>
  );
}
