import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function ChatView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.chat" />;
}
