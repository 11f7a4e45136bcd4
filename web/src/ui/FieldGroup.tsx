// A heading over several controls. The heading is not a <label>: a <label> hands a click on
// its text, a hint or its blank space to the first control inside, which silently changed data.
import { useId, type ReactNode } from "react";

interface Props {
  heading: ReactNode;
  /** Shown on the heading's line, outside the group's name. */
  hint?: ReactNode;
  /** False where every control inside already carries the heading as its own name. */
  namesGroup?: boolean;
  className?: string;
  headingClassName?: string;
  children: ReactNode;
}

export function FieldGroup({ heading, hint, namesGroup = true, className, headingClassName, children }: Props) {
  const id = useId();
  const group = namesGroup ? { role: "group", "aria-labelledby": id } : {};
  return (
    <div {...group} className={className}>
      <span className={headingClassName}>
        <span id={id}>{heading}</span>
        {hint}
      </span>
      {children}
    </div>
  );
}
