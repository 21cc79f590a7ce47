// The screens, each its own chunk: the frame draws at once and a screen's
// code arrives when the screen is first shown. One load per screen, shared by
// the route that draws it and by whoever asks for it early (main.tsx starts
// the current route's screen before React renders, the navigation pane on
// hover or focus), so nothing is fetched twice. The routes (router.tsx) say
// which path draws which screen.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import { loadOnce } from "@/lib/load-once";

export type ScreenName = "idp" | "radius" | "ciam" | "configs" | "not-found";

interface ScreenModule {
  readonly load: () => Promise<ComponentType>;
  readonly Component: LazyExoticComponent<ComponentType>;
}

export function screenModule(importScreen: () => Promise<ComponentType>): ScreenModule {
  const load = loadOnce(importScreen); // a later visit tries a failed load again
  return { load, Component: lazy(() => load().then((component) => ({ default: component }))) };
}

export const screens: Readonly<Record<ScreenName, ScreenModule>> = {
  idp: screenModule(() => import("@/screens/idp/idp-screen").then((m) => m.IdpScreen)),
  radius: screenModule(() => import("@/screens/radius/radius-screen").then((m) => m.RadiusScreen)),
  ciam: screenModule(() => import("@/screens/ciam/ciam-screen").then((m) => m.CiamScreen)),
  configs: screenModule(() => import("@/screens/configs/configs-screen").then((m) => m.ConfigsScreen)),
  "not-found": screenModule(() => import("@/screens/not-found/not-found-screen").then((m) => m.NotFoundScreen)),
};

// Starts loading the screen without waiting for it.
export function preloadScreen(name: ScreenName): void {
  screens[name].load().catch(() => {}); // the route shows a failure when drawn
}
