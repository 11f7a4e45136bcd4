import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export default function MemoryView(_props: ViewProps) {
  return <ViewPlaceholder titleKey="sidebar.memory" />;
}
