import { forwardRef, type InputHTMLAttributes } from "react";
import { withClasses, type ExtraClasses } from "@/lib/classes";
import { useFieldControl } from "./label";

export const inputClasses =
  "flex h-8 w-full min-w-0 rounded-md border border-input bg-transparent px-2.5 py-1 text-sm shadow-xs transition-[color,box-shadow] outline-none " +
  "placeholder:text-muted-foreground selection:bg-primary selection:text-primary-foreground dark:bg-input/30 " +
  "focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 " +
  "disabled:pointer-events-none disabled:cursor-not-allowed disabled:opacity-50 " +
  "[&::-webkit-inner-spin-button]:opacity-60";

export interface InputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "className"> {
  className?: ExtraClasses;
}

// A text input named by its Field's label and disabled with its Field. Its
// look follows the CSS states (hover, focus-visible, disabled) alone.
export const Input = forwardRef<HTMLInputElement, InputProps>(function Input(
  { className, id, disabled, ...props },
  ref,
) {
  const field = useFieldControl();
  return (
    <input
      ref={ref}
      id={id ?? field?.id}
      aria-labelledby={field?.labelId}
      disabled={(disabled ?? field?.disabled) || undefined}
      className={withClasses(inputClasses, className)}
      {...props}
    />
  );
});
