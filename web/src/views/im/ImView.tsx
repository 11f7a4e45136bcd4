// The messaging view: what the backend's channels carry, per channel and chat, and the group policy.
import { MessageCircle } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { ViewProps } from "../../services/AppServices";
import { ServiceOffline } from "../../ui/ServiceOffline";
import { ImGroupPolicyTab } from "./ImGroupPolicyTab";
import { ImMessagesTab } from "./ImMessagesTab";
import "../../ui/viewKit.css";
import "./imView.css";
import { placeScoped } from "../../services/placeScoped";

type Tab = "messages" | "groupPolicy";

function ImView({ serviceRunning, apiBaseUrl, askConfirm }: ViewProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>("messages");
  // "" is the page's own origin (the browser build)
  const base = apiBaseUrl;
  if (!serviceRunning) {
    return <ServiceOffline icon={<MessageCircle size={56} />} title={t("im.channels")} />;
  }
  return (
    <div className="im-view">
      <div className="im-segment" role="tablist">
        {(["messages", "groupPolicy"] as const).map((id) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} aria-pressed={tab === id} onClick={() => setTab(id)}>
            {t(id === "messages" ? "im.tabMessages" : "im.tabGroupPolicy")}
          </button>
        ))}
      </div>
      {tab === "messages" ? <ImMessagesTab base={base} askConfirm={askConfirm} /> : <ImGroupPolicyTab base={base} />}
    </div>
  );
}

export default placeScoped(ImView);
