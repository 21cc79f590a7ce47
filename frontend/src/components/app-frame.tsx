import { Suspense } from "react";
import { Outlet } from "react-router";
import { AppSidebar } from "@/components/app-sidebar";
import { PreferencesProvider } from "@/lib/use-preferences";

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
          </Suspense>
        </main>
      </div>
    </PreferencesProvider>
  );
}
