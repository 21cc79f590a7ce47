import {
  Moon,
  PanelLeftClose,
  PanelLeftOpen,
  Radio,
  Settings,
  Shield,
  Sun,
  Users,
  type LucideIcon,
} from "lucide-react";
import { NavLink } from "react-router";
import { PlainButton } from "@/components/ui/plain-button";
import { usePreferences } from "@/lib/use-preferences";
import { toggledTheme } from "@/lib/theme";
import { preloadScreen, type ScreenName } from "@/screens/screen-modules";

// Each entry's screen is at "/" + its name.
const entries: readonly { label: string; screen: ScreenName; icon: LucideIcon }[] = [
  { label: "IDP", screen: "idp", icon: Shield },
  { label: "RADIUS", screen: "radius", icon: Radio },
  { label: "CIAM", screen: "ciam", icon: Users },
  { label: "Configs", screen: "configs", icon: Settings },
];

export function AppSidebar() {
  const { effectiveTheme, setTheme, sidebarCollapsed: collapsed, setSidebarCollapsed } = usePreferences();
  return (
    <aside
      data-collapsed={collapsed}
      className={`flex shrink-0 flex-col overflow-hidden border-r bg-sidebar py-4 text-sidebar-foreground transition-[width,padding] duration-200 ease-in-out ${
        collapsed ? "w-14 px-2" : "w-56 px-4"
      }`}
    >
      {!collapsed && <div className="mb-4 px-2 text-lg font-bold whitespace-nowrap">Talvane</div>}
      <nav aria-label="Main" className="flex flex-col gap-1">
        {entries.map(({ label, screen, icon: Icon }) => (
          <NavLink
            key={screen}
            to={`/${screen}`}
            // The screen's code is on its way before the click.
            onPointerEnter={() => preloadScreen(screen)}
            onFocus={() => preloadScreen(screen)}
            title={collapsed ? label : undefined}
            aria-label={collapsed ? label : undefined}
            className={({ isActive }) =>
              [
                "flex h-9 items-center gap-3 rounded-md text-sm font-medium whitespace-nowrap transition-colors outline-none",
                "focus-visible:ring-[3px] focus-visible:ring-ring/50",
                collapsed ? "justify-center px-0" : "px-2",
                isActive
                  ? "bg-sidebar-accent text-sidebar-accent-foreground"
                  : "text-sidebar-foreground hover:bg-sidebar-accent hover:text-sidebar-accent-foreground",
              ].join(" ")
            }
          >
            <Icon aria-hidden className="size-4 shrink-0" />
            {!collapsed && <span>{label}</span>}
          </NavLink>
        ))}
      </nav>
      <div className={collapsed ? "mt-auto flex flex-col items-center gap-1" : "mt-auto flex flex-row gap-1"}>
        <PlainButton
          variant="ghost"
          size="icon"
          aria-label="Toggle theme"
          onClick={() => void setTheme(toggledTheme(effectiveTheme)).catch(() => {})}
        >
          {effectiveTheme === "dark" ? <Sun aria-hidden /> : <Moon aria-hidden />}
        </PlainButton>
        <PlainButton
          variant="ghost"
          size="icon"
          aria-label="Toggle sidebar"
          onClick={() => void setSidebarCollapsed(!collapsed).catch(() => {})}
        >
          {collapsed ? <PanelLeftOpen aria-hidden /> : <PanelLeftClose aria-hidden />}
        </PlainButton>
      </div>
    </aside>
  );
}
