import { Suspense, useEffect } from "react";
import { Outlet } from "react-router";
import { AppSidebar } from "@/components/app-sidebar";
import { PreferencesProvider } from "@/lib/use-preferences";

const firstScreenMark = "talvane:first-screen";

// Marks when the first screen has been drawn, for the page's own timing
// (performance.getEntriesByName), beside its first contentful paint.
function FirstScreenMark() {
  useEffect(() => {
    if (performance.getEntriesByName(firstScreenMark).length === 0) performance.mark(firstScreenMark);
  }, []);
  return null;
}

// The navigation pane beside the content pane, filling the window's height.
// The frame draws at once; the content pane stays empty while a screen's code
// arrives the first time (later navigations keep the old screen meanwhile).
export function AppFrame() {
  return (
    <PreferencesProvider>
      <div className="flex h-full bg-background text-foreground">
        <AppSidebar />
        <main className="min-w-0 flex-1 overflow-y-auto p-6">
          <Suspense fallback={null}>
            <Outlet />
            <FirstScreenMark />
          </Suspense>
        </main>
      </div>
    </PreferencesProvider>
  );
}
