import { createBrowserRouter, redirect, type RouteObject } from "react-router";
import { AppFrame } from "@/components/app-frame";
import { ScreenError } from "@/components/screen-error";
import { CiamScreen } from "@/screens/ciam/ciam-screen";
import { ConfigsScreen } from "@/screens/configs/configs-screen";
import { IdpScreen } from "@/screens/idp/idp-screen";
import { NotFoundScreen } from "@/screens/not-found/not-found-screen";
import { RadiusScreen } from "@/screens/radius/radius-screen";

export const routes: RouteObject[] = [
  {
    path: "/",
    element: <AppFrame />,
    // Only when the frame itself fails; screens fail inside it (below).
    errorElement: (
      <div className="p-6">
        <ScreenError />
      </div>
    ),
    children: [
      {
        // A screen that fails while drawn shows its failure in the content pane.
        errorElement: <ScreenError />,
        children: [
          { index: true, id: "IndexRoute", loader: () => redirect("/idp") },
          { path: "idp", id: "IdpRoute", element: <IdpScreen /> },
          { path: "radius", id: "RadiusRoute", element: <RadiusScreen /> },
          { path: "ciam", id: "CiamRoute", element: <CiamScreen /> },
          { path: "configs", id: "ConfigsRoute", element: <ConfigsScreen /> },
          { path: "*", element: <NotFoundScreen /> },
        ],
      },
    ],
  },
];

export function createRouter() {
  return createBrowserRouter(routes);
}
