// The mobile shell's server list with its add and edit card.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import {
  addServer,
  getServers,
  removeServer,
  setActiveServer,
  testConnection,
  updateServer,
  type ConnectionFailure,
  type ServerRecord,
} from "../platform";
import { LOGO_URL } from "./LoginScreen";

export interface ServerManagerProps {
  activeServerId: string | null;
  onConnect: (server: ServerRecord) => void;
  onDone?: () => void;
  openAsList?: boolean;
}

type Mode = { kind: "list" } | { kind: "add" } | { kind: "edit"; id: string };

function failureText(failure: ConnectionFailure, t: (key: string, options?: Record<string, string>) => string): string {
  if (failure.kind === "status") return failure.reason ? t("server.testRefused", { reason: failure.reason }) : t("server.testErrorAnswer");
  return t(failure.kind === "timeout" ? "server.testTimeout" : "server.testUnreachable");
}

export function ServerManager({ activeServerId, onConnect, onDone, openAsList }: ServerManagerProps) {
  const { t } = useTranslation();
  const [servers, setServers] = useState(getServers);
  const [mode, setMode] = useState<Mode>(openAsList && servers.length > 0 ? { kind: "list" } : { kind: "add" });
  const [name, setName] = useState("");
  const [address, setAddress] = useState("");
  const [error, setError] = useState("");
  const [testing, setTesting] = useState(false);
  const [tested, setTested] = useState<{ version?: string } | null>(null);
  const [switching, setSwitching] = useState<string | null>(null);

  const openCard = (next: Mode, server?: ServerRecord) => {
    setMode(next);
    setName(server?.name ?? "");
    setAddress(server?.url ?? "");
    setError("");
    setTested(null);
  };

  const runTest = async () => {
    setTesting(true);
    setError("");
    const result = await testConnection(address.trim());
    setTesting(false);
    if (result.ok) setTested({ version: result.version });
    else setError(failureText(result.failure, t));
  };

  const saveAndConnect = () => {
    const trimmedName = name.trim() || address.trim();
    if (mode.kind === "edit") {
      updateServer(mode.id, { name: trimmedName, url: address });
      setActiveServer(mode.id);
      setServers(getServers());
      setMode({ kind: "list" });
      const server = getServers().find((entry) => entry.id === mode.id);
      if (server) onConnect(server);
      return;
    }
    const hadServers = servers.length > 0;
    const server = addServer(name, address);
    setServers(getServers());
    if (hadServers) setMode({ kind: "list" });
    onConnect(server);
  };

  // Another server becomes the active one only once it answered: until then the current server
  // and its session stay as they are (a server that is down costs no sign-in).
  const switchTo = async (server: ServerRecord) => {
    if (server.id === activeServerId || switching) return;
    setSwitching(server.id);
    setError("");
    const result = await testConnection(server.url);
    setSwitching(null);
    if (!result.ok) {
      setError(failureText(result.failure, t));
      return;
    }
    setActiveServer(server.id);
    onConnect(server);
  };

  const remove = (id: string) => {
    removeServer(id);
    const remaining = getServers();
    setServers(remaining);
    if (remaining.length === 0) openCard({ kind: "add" });
  };

  if (mode.kind === "list") {
    return (
      <div className="login-screen">
        <div className="login-card">
          <h2 className="login-title">{t("server.listTitle")}</h2>
          <ul className="server-list">
            {servers.map((server) => (
              <li
                key={server.id}
                className="server-row"
                onClick={() => void switchTo(server)}
              >
                <span className={`server-dot${server.id === activeServerId ? " active" : ""}`} />
                <span className="server-text">
                  <span className="truncate">{server.name}</span>
                  <span className="truncate text-muted-foreground">{switching === server.id ? t("server.testing") : server.url}</span>
                </span>
                <button
                  type="button"
                  title={t("server.edit")}
                  onClick={(event) => {
                    event.stopPropagation();
                    openCard({ kind: "edit", id: server.id }, server);
                  }}
                >
                  ✏️
                </button>
                <button
                  type="button"
                  title={t("server.delete")}
                  onClick={(event) => {
                    event.stopPropagation();
                    remove(server.id);
                  }}
                >
                  🗑️
                </button>
              </li>
            ))}
          </ul>
          {error && (
            <div className="login-error" role="alert">
              {error}
            </div>
          )}
          <button type="button" className="btn-secondary" onClick={() => openCard({ kind: "add" })}>
            + {t("server.addNew")}
          </button>
          {onDone && (
            <button type="button" className="btn-primary" onClick={onDone}>
              {t("server.done")}
            </button>
          )}
        </div>
      </div>
    );
  }

  return (
    <div className="login-screen">
      <div className="login-card">
        <img src={LOGO_URL} alt="" width={48} height={48} />
        <h2 className="login-title">{t(mode.kind === "edit" ? "server.editTitle" : "server.addTitle")}</h2>
        <p className="text-muted-foreground">{t("server.addHint")}</p>
        <input
          className="login-input"
          value={name}
          placeholder={t("server.namePlaceholder")}
          onChange={(event) => setName(event.target.value)}
        />
        <input
          className="login-input"
          autoFocus
          value={address}
          placeholder="192.168.1.100:18900"
          onChange={(event) => {
            setAddress(event.target.value);
            setTested(null);
          }}
        />
        {error && (
          <div className="login-error" role="alert">
            {error}
          </div>
        )}
        {tested && (
          <div className="login-success">
            {t("server.connected")}
            {tested.version ? ` — v${tested.version}` : ""}
          </div>
        )}
        {tested ? (
          <button type="button" className="btn-primary" onClick={saveAndConnect}>
            {t("server.saveConnect")}
          </button>
        ) : (
          <button
            type="button"
            className="btn-primary"
            disabled={testing || !address.trim()}
            onClick={() => void runTest()}
          >
            {testing ? t("server.testing") : t("server.testBtn")}
          </button>
        )}
        {(servers.length > 0 || mode.kind === "edit") && (
          <button
            type="button"
            className="btn-link"
            onClick={() => {
              setMode({ kind: "list" });
              setError("");
            }}
          >
            {t("server.backToList")}
          </button>
        )}
        <p className="login-hint">{t("server.copyHint")}</p>
      </div>
    </div>
  );
}
