import { forwardRef, useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { Input, type InputProps } from "./input";

export interface ComboboxProps extends Omit<InputProps, "value" | "onChange" | "role"> {
  value: string;
  onChange(value: string): void;
  /** The suggestions, or undefined while they are not known yet. */
  options: readonly string[] | undefined;
  /** The accessible name of the suggestion list. */
  listLabel: string;
}

// A text input that suggests values while accepting any text. Typing filters
// the suggestions (by substring, ignoring case); the arrow keys move through
// them and Enter takes the highlighted one; Escape closes the list. Enter with
// nothing highlighted does nothing here.
export const Combobox = forwardRef<HTMLInputElement, ComboboxProps>(function Combobox(
  { value, onChange, options, listLabel, className, onKeyDown, onBlur, ...props },
  ref,
) {
  const listId = useId();
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState<number | null>(null);
  const list = useRef<HTMLUListElement>(null);

  const shown = useMemo(() => {
    const query = value.trim().toLowerCase();
    return (options ?? []).filter((option) => option.toLowerCase().includes(query));
  }, [options, value]);
  const expanded = open && shown.length > 0;
  const optionId = (index: number) => `${listId}-${index}`;

  // Keeps the highlighted suggestion in view while the arrow keys move it.
  useEffect(() => {
    if (active === null || !expanded) return;
    list.current?.children[active]?.scrollIntoView({ block: "nearest" });
  }, [active, expanded]);

  const close = () => {
    setOpen(false);
    setActive(null);
  };

  const pick = (option: string) => {
    onChange(option);
    close();
  };

  const move = (step: 1 | -1) => {
    if (shown.length === 0) return;
    setOpen(true);
    setActive((current) => {
      if (current === null || current >= shown.length) return step === 1 ? 0 : shown.length - 1;
      return (current + step + shown.length) % shown.length;
    });
  };

  const handleKey = (event: KeyboardEvent<HTMLInputElement>) => {
    onKeyDown?.(event);
    if (event.defaultPrevented) return;
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp":
        event.preventDefault();
        move(event.key === "ArrowDown" ? 1 : -1);
        break;
      case "Enter":
        if (expanded && active !== null && active < shown.length) {
          event.preventDefault();
          pick(shown[active]);
        }
        break;
      case "Escape":
        if (expanded) {
          event.preventDefault();
          close();
        }
        break;
    }
  };

  return (
    <div className="relative w-full">
      <Input
        ref={ref}
        {...props}
        role="combobox"
        aria-autocomplete="list"
        aria-expanded={expanded}
        aria-controls={listId}
        aria-activedescendant={expanded && active !== null ? optionId(active) : undefined}
        autoComplete="off"
        spellCheck={false}
        value={value}
        className={className}
        onChange={(event) => {
          onChange(event.target.value);
          setOpen(true);
          setActive(null);
        }}
        onClick={() => setOpen(true)}
        onKeyDown={handleKey}
        onBlur={(event) => {
          close();
          onBlur?.(event);
        }}
      />
      <ul
        ref={list}
        id={listId}
        role="listbox"
        aria-label={listLabel}
        hidden={!expanded}
        className="absolute top-full left-0 z-50 mt-1 max-h-60 w-full min-w-48 overflow-y-auto rounded-md border bg-popover p-1 text-popover-foreground shadow-md"
      >
        {expanded &&
          shown.map((option, index) => (
            <li
              key={option}
              id={optionId(index)}
              role="option"
              aria-selected={index === active}
              // Keep the focus in the input: the list is part of it.
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => pick(option)}
              onMouseMove={() => index !== active && setActive(index)}
              className="cursor-default rounded-sm px-2 py-1.5 text-sm select-none aria-selected:bg-accent aria-selected:text-accent-foreground"
            >
              {option}
            </li>
          ))}
      </ul>
    </div>
  );
});
