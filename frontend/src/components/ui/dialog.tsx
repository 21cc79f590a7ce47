import { CloseButton, Dialog as HeadlessDialog, DialogBackdrop, DialogPanel, DialogTitle } from "@headlessui/react";
import { X } from "lucide-react";
import type { ReactNode } from "react";
import { cn } from "@/lib/utils";
import { buttonClasses } from "./button";
import { styledDiv } from "./styled-div";

export interface DialogProps {
  open: boolean;
  onClose(): void;
  children: ReactNode;
  className?: string;
}

// Modal dialog: dimmed, slightly blurred overlay; closes on its close button, on a
// click on the overlay and on Escape.
export function Dialog({ open, onClose, children, className }: DialogProps) {
  return (
    <HeadlessDialog open={open} onClose={onClose} className="fixed inset-0 z-50 flex items-center justify-center p-4">
      <DialogBackdrop
        transition
        className="fixed inset-0 bg-black/50 backdrop-blur-[2px] transition-opacity duration-150 data-closed:opacity-0"
      />
      <DialogPanel
        transition
        className={cn(
          "relative flex max-h-full w-full max-w-[calc(100%-2rem)] flex-col overflow-hidden rounded-xl bg-popover text-popover-foreground shadow-lg ring-1 ring-foreground/10 sm:max-w-sm",
          "transition duration-150 ease-out data-closed:scale-95 data-closed:opacity-0",
          className,
        )}
      >
        {children}
        <CloseButton
          aria-label="Close"
          className={buttonClasses("ghost", "icon-sm", "absolute top-3 right-3 opacity-70 hover:opacity-100")}
        >
          <X aria-hidden />
        </CloseButton>
      </DialogPanel>
    </HeadlessDialog>
  );
}

export const DialogHeader = styledDiv("flex flex-col gap-1.5 px-5 pt-5 pr-12");

export function DialogTitleText({ className, children }: { className?: string; children: ReactNode }) {
  return <DialogTitle className={cn("text-lg leading-none font-semibold", className)}>{children}</DialogTitle>;
}

export const DialogBody = styledDiv("min-h-0 flex-1 overflow-y-auto px-5 py-4");

export const DialogFooter = styledDiv(
  "flex flex-col-reverse gap-2 border-t bg-muted/50 px-5 py-3 sm:flex-row sm:justify-end",
);
