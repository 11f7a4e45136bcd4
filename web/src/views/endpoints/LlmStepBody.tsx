// The endpoint editor as the body of the configuration view's first step.
import type { EndpointData } from "../../config/useEndpointData";
import type { WizardStepProps } from "../../services/stepBodyProps";
import { LLMView } from "./LLMView";
import { useEditorData } from "../../services/useEditorData";

export default function LlmStepBody(props: WizardStepProps & { endpoints?: EndpointData }) {
  const data = useEditorData(props, props.endpoints);
  return <LLMView {...props} {...data} />;
}
