import {
  createContext,
  forwardRef,
  useContext,
  useId,
  useMemo,
  type ComponentPropsWithoutRef,
  type MouseEvent,
  type ReactNode,
} from "react";
import { withClasses, type ExtraClasses } from "@/lib/classes";

// What a Field tells its label and its control: the ids that tie them together
// and whether the field is disabled.
export interface FieldControl {
  id: string;
  labelId: string;
  disabled: boolean;
}

const FieldContext = createContext<FieldControl | null>(null);

// The control's side of its Field, or null outside any Field.
export function useFieldControl(): FieldControl | null {
  return useContext(FieldContext);
}

// A label and its control: the label names the control (id, for and
// aria-labelledby) and a disabled field disables its control.
export function Field({
  className,
  children,
  disabled = false,
}: {
  className?: ExtraClasses;
  children: ReactNode;
  disabled?: boolean;
}) {
  const id = useId();
  const control = useMemo(
    () => ({ id: `field-control-${id}`, labelId: `field-label-${id}`, disabled }),
    [id, disabled],
  );
  return (
    <FieldContext.Provider value={control}>
      <div
        className={withClasses("grid gap-2", className)}
        aria-disabled={disabled || undefined}
        data-disabled={disabled ? "" : undefined}
      >
        {children}
      </div>
    </FieldContext.Provider>
  );
}

// A click on a label focuses its control, and toggles it when it is a switch;
// a select's trigger only takes the focus: its label does not open it.
function focusControl(event: MouseEvent<HTMLLabelElement>) {
  event.preventDefault();
  const control = document.getElementById(event.currentTarget.htmlFor);
  if (!control || control.matches(":disabled")) return;
  if (control.getAttribute("role") === "switch") control.click();
  control.focus({ preventScroll: true });
}

export interface LabelProps {
  className?: ExtraClasses;
  children?: ReactNode;
}

export function Label({ className, children }: LabelProps) {
  const field = useFieldControl();
  return (
    <label
      id={field?.labelId}
      htmlFor={field?.id}
      data-disabled={field?.disabled ? "" : undefined}
      onClick={focusControl}
      className={withClasses(
        "flex items-center gap-2 text-sm leading-none font-medium select-none data-disabled:opacity-50",
        className,
      )}
    >
      {children}
    </label>
  );
}

// The element of a headless button control inside a Field. Such a control
// names its aria-labelledby from the toolkit's own label context, which a Field
// does not provide; this element takes the field's ids instead.
export const LabelledButton = forwardRef<
  HTMLButtonElement,
  ComponentPropsWithoutRef<"button"> & { labelledBy?: string }
>(function LabelledButton({ labelledBy, ...props }, ref) {
  return <button ref={ref} {...props} aria-labelledby={labelledBy} />;
});
