// Says which backend the browser tests run against, and checks what they need
// before any browser starts.
import { backendName, chromiumPath, requireBuiltPage, requireChromium, requireTestbridge } from "./harness";

export default function setup(): void {
  requireBuiltPage();
  requireChromium();
  requireTestbridge();
  console.log(`\nbrowser tests: ${chromiumPath}, backend: ${backendName}`);
}
