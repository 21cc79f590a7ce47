// Says which backend the browser tests run against, and checks what they need
// before any browser starts.
import {
  backendName,
  chromiumPath,
  inWindow,
  requireBuiltPage,
  requireChromium,
  requireTestbridge,
  requireWindowBinary,
} from "./harness";

export default function setup(): void {
  if (inWindow) {
    requireWindowBinary();
    console.log(`\nbrowser tests in ${backendName} (WebKitWebDriver)`);
    return;
  }
  requireBuiltPage();
  requireChromium();
  requireTestbridge();
  console.log(`\nbrowser tests: ${chromiumPath}, backend: ${backendName}`);
}
