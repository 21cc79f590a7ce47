import type { ComponentProps } from "react";
import { withClasses, type ExtraClasses } from "@/lib/classes";

export interface StyledDivProps extends Omit<ComponentProps<"div">, "className"> {
  className?: ExtraClasses;
}

// A div component with its own classes ahead of the caller's, and an optional
// data-slot name that the styles of its container select on.
export function styledDiv(base: string, slot?: string) {
  return function StyledDiv({ className, ...props }: StyledDivProps) {
    return <div data-slot={slot} className={withClasses(base, className)} {...props} />;
  };
}
