import { ScreenHeader } from "@/components/screen-header";

export function RadiusScreen() {
  return (
    <div className="flex flex-col gap-6">
      <ScreenHeader title="RADIUS" description="RADIUS authentication test interface." />
    </div>
  );
}
