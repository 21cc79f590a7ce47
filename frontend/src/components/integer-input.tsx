import { useState } from "react";
import { Input, type InputProps } from "@/components/ui/input";
import { wholeNumber } from "@/lib/numbers";

export interface IntegerInputProps extends Omit<InputProps, "value" | "onChange" | "type"> {
  value: number;
  onChange(value: number): void;
  /** Shows 0 as an empty field, for a value whose 0 means "the default". */
  emptyAtZero?: boolean;
}

// A number input holding a whole number: what was typed becomes that number, or 0 when
// it does not read as one. The typed text stays on screen while it means the value.
export function IntegerInput({ value, onChange, emptyAtZero = false, ...props }: IntegerInputProps) {
  const written = (number: number) => (emptyAtZero && number === 0 ? "" : String(number));
  const [text, setText] = useState(() => written(value));
  const shown = wholeNumber(text) === value ? text : written(value);
  return (
    <Input
      {...props}
      type="number"
      inputMode="numeric"
      step={1}
      value={shown}
      onChange={(event) => {
        setText(event.target.value);
        onChange(wholeNumber(event.target.value));
      }}
    />
  );
}
