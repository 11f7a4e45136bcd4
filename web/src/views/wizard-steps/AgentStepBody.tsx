// The agent step as a body of the configuration view.
import { AgentStep } from "./AgentStep";
import { viewSwitches, type StepBodyProps } from "../../services/stepBodyProps";

export default function AgentStepBody(props: StepBodyProps) {
  return <AgentStep {...props} {...viewSwitches(props)} />;
}
