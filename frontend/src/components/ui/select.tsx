import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { loadOnce } from "@/lib/load-once";
import { useAlive } from "@/lib/use-alive";
import type { ListboxSelect } from "./listbox-select";
import { useFieldControl } from "./label";
import { TriggerContent, triggerClasses, type SelectProps } from "./select-trigger";

export type { SelectOption, SelectProps } from "./select-trigger";

// How the stand-in was asked to open: a click, or the key the list
// opens on, focusing its first or its last option.
type Opening = "click" | "ArrowDown" | "ArrowUp";

// The list's code, loaded once for every select.
const loadListbox = loadOnce<typeof ListboxSelect>(() =>
  import("./listbox-select").then((module) => module.ListboxSelect),
);

// A select. Drawn before the headless list's code has arrived, it shows a
// stand-in trigger with the same look, role and name, and starts loading that
// code once drawn. The stand-in stays the same element until it is used: a
// click or an opening key puts the list's own trigger in its place (once the
// code is there) and hands it the focus and the click or key, so the list opens
// as asked. Selects drawn after the code arrived are the list at once.
export function Select<T>(props: SelectProps<T>) {
  const [Listbox, setListbox] = useState(loadListbox.loaded);
  const standIn = useRef<HTMLButtonElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const handOver = useRef<{ focused: boolean; opening: Opening | null }>({ focused: false, opening: null });
  const alive = useAlive();
  const field = useFieldControl();

  const swap = useCallback(() => {
    loadListbox().then(
      (component) => {
        if (!alive()) return;
        handOver.current.focused = standIn.current !== null && document.activeElement === standIn.current;
        setListbox(() => component);
      },
      () => {}, // the stand-in stays; the next click or key tries again
    );
  }, [alive]);

  useEffect(() => {
    loadListbox().catch(() => {});
  }, []);

  useEffect(() => {
    const button = trigger.current;
    const { focused, opening } = handOver.current;
    handOver.current = { focused: false, opening: null };
    if (!button) return;
    if (focused || opening) button.focus({ preventScroll: true });
    if (opening === "click") button.click();
    else if (opening)
      button.dispatchEvent(new KeyboardEvent("keydown", { key: opening, bubbles: true, cancelable: true }));
  }, [Listbox]);

  if (Listbox) return <Listbox ref={trigger} {...props} />;

  const ask = (opening: Opening) => {
    // A second click before the list arrived closes it again.
    handOver.current.opening = opening === "click" && handOver.current.opening === "click" ? null : opening;
    swap();
  };
  // As on the list's own trigger, Enter does not open the list (it would send
  // the form the select sits in), and Space opens it at once, not on release.
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === "Enter") event.preventDefault();
    if (event.key !== " " && event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    ask(event.key === "ArrowUp" ? "ArrowUp" : "ArrowDown");
  };
  const disabled = props.disabled ?? field?.disabled ?? false;
  return (
    <button
      ref={standIn}
      type="button"
      id={field?.id}
      aria-haspopup="listbox"
      aria-expanded={false}
      aria-labelledby={field ? `${field.labelId} ${field.id}` : undefined}
      disabled={disabled || undefined}
      data-disabled={disabled ? "" : undefined}
      className={triggerClasses(props.className)}
      onClick={() => ask("click")}
      onKeyDown={onKeyDown}
      onKeyUp={(event) => event.key === " " && event.preventDefault()}
    >
      <TriggerContent value={props.value} options={props.options} placeholder={props.placeholder} />
    </button>
  );
}
