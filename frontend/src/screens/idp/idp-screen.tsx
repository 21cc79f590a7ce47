import { ScreenHeader } from "@/components/screen-header";

export function IdpScreen() {
  return (
    <div className="flex flex-col gap-6">
      <ScreenHeader title="IDP" description="Identity Provider test interface." />
    </div>
  );
}
