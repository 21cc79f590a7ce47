import { Switch as HeadlessSwitch } from "@headlessui/react";
import { cn } from "@/lib/utils";
import { LabelledButton, useFieldControl } from "./label";

export interface SwitchProps {
  checked: boolean;
  onChange(checked: boolean): void;
  disabled?: boolean;
  className?: string;
}

export function Switch({ checked, onChange, disabled, className }: SwitchProps) {
  const field = useFieldControl();
  return (
    <HeadlessSwitch
      as={LabelledButton}
      id={field?.id}
      labelledBy={field?.labelId}
      checked={checked}
      onChange={onChange}
      disabled={disabled ?? field?.disabled}
      className={cn(
        "group inline-flex h-[1.15rem] w-8 shrink-0 items-center rounded-full border border-transparent bg-input shadow-xs transition-all outline-none",
        "focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 data-checked:bg-primary dark:bg-input/80 dark:data-checked:bg-primary",
        "data-disabled:cursor-not-allowed data-disabled:opacity-50",
        className,
      )}
    >
      <span
        aria-hidden
        className="pointer-events-none block size-4 translate-x-0 rounded-full bg-background ring-0 transition-transform group-data-checked:translate-x-[calc(100%-2px)] dark:bg-foreground dark:group-data-checked:bg-primary-foreground"
      />
    </HeadlessSwitch>
  );
}
