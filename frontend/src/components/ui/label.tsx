import { Field as HeadlessField, Label as HeadlessLabel, type LabelProps as HeadlessLabelProps } from "@headlessui/react";
import type { ReactNode } from "react";
import { cn } from "@/lib/utils";

export interface LabelProps extends Omit<HeadlessLabelProps, "className" | "as"> {
  className?: string;
}

// Headless labels tie themselves to the control of their Field.
export function Label({ className, ...props }: LabelProps) {
  return (
    <HeadlessLabel
      className={cn(
        "flex items-center gap-2 text-sm leading-none font-medium select-none data-disabled:opacity-50",
        className,
      )}
      {...props}
    />
  );
}

export function Field({ className, children, disabled }: { className?: string; children: ReactNode; disabled?: boolean }) {
  return (
    <HeadlessField disabled={disabled} className={cn("grid gap-2", className)}>
      {children}
    </HeadlessField>
  );
}
