import { Input as HeadlessInput, type InputProps as HeadlessInputProps } from "@headlessui/react";
import { forwardRef } from "react";
import { cn } from "@/lib/utils";

export const inputClasses = cn(
  "flex h-8 w-full min-w-0 rounded-md border border-input bg-transparent px-2.5 py-1 text-sm shadow-xs transition-[color,box-shadow] outline-none",
  "placeholder:text-muted-foreground selection:bg-primary selection:text-primary-foreground dark:bg-input/30",
  "focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50",
  "disabled:pointer-events-none disabled:cursor-not-allowed disabled:opacity-50",
  "[&::-webkit-inner-spin-button]:opacity-60",
);

export interface InputProps extends Omit<HeadlessInputProps, "className" | "as"> {
  className?: string;
}

export const Input = forwardRef<HTMLInputElement, InputProps>(function Input({ className, ...props }, ref) {
  return <HeadlessInput ref={ref} className={cn(inputClasses, className)} {...props} />;
});
