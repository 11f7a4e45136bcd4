// The channel step as a body of the configuration view.
import { ChannelStep } from "./ChannelStep";
import { viewSwitches, type StepBodyProps } from "../../services/stepBodyProps";

export default function ChannelStepBody(props: StepBodyProps) {
  return <ChannelStep {...props} {...viewSwitches(props)} onRequestRestart={props.restartService} wizardMode={false} />;
}
