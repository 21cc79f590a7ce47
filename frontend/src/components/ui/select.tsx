import { Listbox, ListboxButton, ListboxOption, ListboxOptions } from "@headlessui/react";
import { Check, ChevronDown, ChevronUp } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { cn } from "@/lib/utils";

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
  className?: string;
}

// A select on the headless listbox: a 2.25rem trigger with the chosen item's text or the
// placeholder, and a popup list at most 24rem high with scroll arrows at its ends.
export function Select<T>({ value, onChange, options, placeholder, disabled, className }: SelectProps<T>) {
  const chosen = value === null ? undefined : options.find((option) => Object.is(option.value, value));
  return (
    <Listbox value={value} onChange={(next: T | null) => next !== null && onChange(next)} disabled={disabled}>
      <ListboxButton
        className={cn(
          "flex h-9 w-full items-center justify-between gap-2 rounded-md border border-input bg-transparent px-3 py-2 text-left text-sm whitespace-nowrap shadow-xs transition-[color,box-shadow] outline-none",
          "focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 data-open:border-ring",
          "dark:bg-input/30 dark:hover:bg-input/50 data-disabled:cursor-not-allowed data-disabled:opacity-50",
          className,
        )}
      >
        <span className={cn("truncate", !chosen && "text-muted-foreground")}>{chosen ? chosen.label : placeholder}</span>
        <ChevronDown aria-hidden className="size-4 shrink-0 opacity-50" />
      </ListboxButton>
      <ListboxOptions
        anchor={{ to: "bottom start", gap: 4, padding: 8 }}
        transition
        className={cn(
          "z-50 w-(--button-width) min-w-32 rounded-md border bg-popover p-1 text-popover-foreground shadow-md outline-none [--anchor-max-height:24rem]",
          "origin-top transition duration-100 ease-out data-closed:scale-95 data-closed:opacity-0",
        )}
      >
        <ScrollArrow direction="up" />
        {options.map((option, index) => (
          <ListboxOption
            key={index}
            value={option.value}
            className="group relative flex w-full cursor-default items-center rounded-sm py-1.5 pr-8 pl-2 text-sm outline-none select-none data-focus:bg-accent data-focus:text-accent-foreground"
          >
            <span className="truncate">{option.label}</span>
            <Check aria-hidden className="invisible absolute right-2 size-4 group-data-selected:visible" />
          </ListboxOption>
        ))}
        <ScrollArrow direction="down" />
      </ListboxOptions>
    </Listbox>
  );
}

// Shown at an end of the list while there is more to see that way; hovering it scrolls.
function ScrollArrow({ direction }: { direction: "up" | "down" }) {
  const ref = useRef<HTMLDivElement>(null);
  const timer = useRef<number | undefined>(undefined);
  const [visible, setVisible] = useState(false);

  useEffect(() => {
    const list = ref.current?.parentElement;
    if (!list) return;
    const update = () =>
      setVisible(
        direction === "up" ? list.scrollTop > 0 : Math.ceil(list.scrollTop + list.clientHeight) < list.scrollHeight,
      );
    update();
    list.addEventListener("scroll", update, { passive: true });
    const observer = new ResizeObserver(update);
    observer.observe(list);
    return () => {
      list.removeEventListener("scroll", update);
      observer.disconnect();
      window.clearInterval(timer.current);
    };
  }, [direction]);

  const stop = () => window.clearInterval(timer.current);
  const start = () => {
    stop();
    timer.current = window.setInterval(() => {
      ref.current?.parentElement?.scrollBy({ top: direction === "up" ? -24 : 24 });
    }, 40);
  };

  const Icon = direction === "up" ? ChevronUp : ChevronDown;
  return (
    <div
      ref={ref}
      aria-hidden
      onPointerEnter={start}
      onPointerLeave={stop}
      className={cn(
        "sticky z-10 -mx-1 flex h-6 items-center justify-center bg-popover text-muted-foreground",
        direction === "up" ? "-top-1" : "-bottom-1",
        !visible && "hidden",
      )}
    >
      <Icon className="size-4" />
    </div>
  );
}
