import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { readEarlyPreferences } from "./lib/use-preferences";
import { AppRoutes } from "./router";
import { preloadScreen } from "./screens/screen-modules";

// The interface, started by main.tsx once the page has painted. The current
// path's screen and the stored preferences are asked for before React
// renders, so they are on their way while the frame draws.
preloadScreen(window.location.pathname);
readEarlyPreferences();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <BrowserRouter>
      <AppRoutes />
    </BrowserRouter>
  </StrictMode>,
);
