import { Tab, TabGroup, TabList, TabPanel, TabPanels } from "@headlessui/react";
import type { ReactNode } from "react";
import { cn } from "@/lib/utils";

// Inactive panels are unmounted: their content is not drawn at all.
export function Tabs({ className, children }: { className?: string; children: ReactNode }) {
  return <TabGroup className={cn("flex flex-col gap-3", className)}>{children}</TabGroup>;
}

export function TabsList({ className, children }: { className?: string; children: ReactNode }) {
  return (
    <TabList
      className={cn(
        "inline-flex h-9 w-fit items-center justify-center rounded-lg bg-muted p-[3px] text-muted-foreground",
        className,
      )}
    >
      {children}
    </TabList>
  );
}

export function TabsTrigger({ className, children }: { className?: string; children: ReactNode }) {
  return (
    <Tab
      className={cn(
        "inline-flex h-full flex-1 cursor-default items-center justify-center gap-1.5 rounded-md border border-transparent px-3 py-1 text-sm font-medium whitespace-nowrap text-foreground/70 transition-[color,box-shadow] outline-none dark:text-muted-foreground",
        "hover:text-foreground focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50",
        "data-selected:bg-background data-selected:text-foreground data-selected:shadow-sm dark:data-selected:border-input dark:data-selected:bg-input/30 dark:data-selected:text-foreground",
        className,
      )}
    >
      {children}
    </Tab>
  );
}

export function TabsPanels({ className, children }: { className?: string; children: ReactNode }) {
  return <TabPanels className={className}>{children}</TabPanels>;
}

export function TabsContent({ className, children }: { className?: string; children: ReactNode }) {
  return <TabPanel className={cn("flex-1 outline-none", className)}>{children}</TabPanel>;
}
