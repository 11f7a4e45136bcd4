// The tools step as a body of the configuration view.
import { CliPanel } from "../../config/CliPanel";
import { ToolsStep } from "./ToolsStep";
import { viewSwitches, type WizardStepProps } from "../../services/stepBodyProps";

export default function ToolsStepBody(props: WizardStepProps) {
  return <ToolsStep {...props} {...viewSwitches(props)} cliPanel={<CliPanel />} />;
}
