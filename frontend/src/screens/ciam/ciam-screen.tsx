import { ScreenHeader } from "@/components/screen-header";

export function CiamScreen() {
  return (
    <div className="flex flex-col gap-6">
      <ScreenHeader title="CIAM" description="Customer Identity and Access Management." />
    </div>
  );
}
