import { Listbox, ListboxButton, ListboxOption, ListboxOptions } from "@headlessui/react";
import { Check, ChevronDown, ChevronUp } from "lucide-react";
import { forwardRef, useEffect, useRef, useState, type ForwardedRef, type ReactElement } from "react";
import { cn } from "@/lib/utils";
import { LabelledButton, useFieldControl } from "./label";
import { TriggerContent, triggerClasses, type SelectProps } from "./select-trigger";

// A select on the headless listbox: a 2.25rem trigger with the chosen item's text or the
// placeholder, and a popup list at most 24rem high with scroll arrows at its ends.
function ListboxSelectWith<T>(
  { value, onChange, options, placeholder, disabled, className }: SelectProps<T>,
  ref: ForwardedRef<HTMLButtonElement>,
) {
  const field = useFieldControl();
  return (
    <Listbox
      value={value}
      onChange={(next: T | null) => next !== null && onChange(next)}
      disabled={disabled ?? field?.disabled}
    >
      <ListboxButton
        ref={ref}
        as={LabelledButton}
        id={field?.id}
        labelledBy={field ? `${field.labelId} ${field.id}` : undefined}
        className={triggerClasses(className)}
      >
        <TriggerContent value={value} options={options} placeholder={placeholder} />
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

// The ref reaches the trigger button.
export const ListboxSelect = forwardRef(ListboxSelectWith) as <T>(
  props: SelectProps<T> & { ref?: ForwardedRef<HTMLButtonElement> },
) => ReactElement;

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
