import type { ComponentProps } from "react";
import { cn } from "@/lib/utils";

// A div component with its own classes ahead of the caller's, and an optional
// data-slot name that the styles of its container select on.
export function styledDiv(base: string, slot?: string) {
  return function StyledDiv({ className, ...props }: ComponentProps<"div">) {
    return <div data-slot={slot} className={cn(base, className)} {...props} />;
  };
}
