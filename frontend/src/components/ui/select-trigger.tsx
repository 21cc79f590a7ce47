import { ChevronDown } from "lucide-react";
import { withClasses, type ExtraClasses } from "@/lib/classes";

export interface SelectOption<T> {
  value: T;
  label: string;
}

export interface SelectProps<T> {
  value: T | null;
  onChange(value: T): void;
  options: readonly SelectOption<T>[];
  placeholder?: string;
  disabled?: boolean;
  className?: ExtraClasses;
}

// The closed select's button, shared by the list's own trigger and the stand-in
// drawn before the list's code has loaded.
export function triggerClasses(className?: ExtraClasses): string {
  return withClasses(
    "flex h-9 w-full items-center justify-between gap-2 rounded-md border border-input bg-transparent px-3 py-2 text-left text-sm whitespace-nowrap shadow-xs transition-[color,box-shadow] outline-none " +
      "focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 data-open:border-ring " +
      "dark:bg-input/30 dark:hover:bg-input/50 data-disabled:cursor-not-allowed data-disabled:opacity-50",
    className,
  );
}

// The chosen item's text, or the placeholder while nothing is chosen.
export function TriggerContent<T>({
  value,
  options,
  placeholder,
}: Pick<SelectProps<T>, "value" | "options" | "placeholder">) {
  const chosen = value === null ? undefined : options.find((option) => Object.is(option.value, value));
  return (
    <>
      <span className={chosen ? "truncate" : "truncate text-muted-foreground"}>
        {chosen ? chosen.label : placeholder}
      </span>
      <ChevronDown aria-hidden className="size-4 shrink-0 opacity-50" />
    </>
  );
}
