import { matchRoutes, Navigate, Outlet, useLocation, useRoutes, type RouteObject } from "react-router";
import { AppFrame } from "@/components/app-frame";
import { ErrorBoundary } from "@/components/error-boundary";
import { ScreenError } from "@/components/screen-error";
import { screens, type ScreenName } from "@/screens/screen-modules";

// Each screen's code loads when it is first shown; the frame draws meanwhile
// (a Suspense boundary around the content pane waits for the screen).
const Idp = screens.idp.Component;
const Radius = screens.radius.Component;
const Ciam = screens.ciam.Component;
const Configs = screens.configs.Component;
const NotFound = screens["not-found"].Component;

// A screen that fails while drawn, or whose code fails to load, shows its
// failure in the content pane; navigating elsewhere draws again.
function ScreenBoundary() {
  const { pathname } = useLocation();
  return (
    <ErrorBoundary resetKey={pathname} fallback={(error) => <ScreenError error={error} />}>
      <Outlet />
    </ErrorBoundary>
  );
}

// The screen a route draws ("/" becomes "/idp").
const shows = (screen: ScreenName) => ({ screen });

export const routes: RouteObject[] = [
  {
    path: "/",
    element: <AppFrame />,
    children: [
      {
        element: <ScreenBoundary />,
        children: [
          { index: true, id: "IndexRoute", handle: shows("idp"), element: <Navigate to="/idp" replace /> },
          { path: "idp", id: "IdpRoute", handle: shows("idp"), element: <Idp /> },
          { path: "radius", id: "RadiusRoute", handle: shows("radius"), element: <Radius /> },
          { path: "ciam", id: "CiamRoute", handle: shows("ciam"), element: <Ciam /> },
          { path: "configs", id: "ConfigsRoute", handle: shows("configs"), element: <Configs /> },
          { path: "*", handle: shows("not-found"), element: <NotFound /> },
        ],
      },
    ],
  },
];

// The screen `pathname` draws, as the routes match it.
export function screenForPath(pathname: string): ScreenName {
  const handle: unknown = matchRoutes(routes, pathname)?.at(-1)?.route.handle;
  return (handle as ReturnType<typeof shows> | undefined)?.screen ?? "not-found";
}

// The interface under a BrowserRouter. Only when the frame itself fails does
// its failure take the whole window.
export function AppRoutes() {
  const { pathname } = useLocation();
  const drawn = useRoutes(routes);
  return (
    <ErrorBoundary
      resetKey={pathname}
      fallback={(error) => (
        <div className="p-6">
          <ScreenError error={error} />
        </div>
      )}
    >
      {drawn}
    </ErrorBoundary>
  );
}
