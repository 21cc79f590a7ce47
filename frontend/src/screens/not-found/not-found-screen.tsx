export function NotFoundScreen() {
  return <p className="text-lg font-semibold">Not Found</p>;
}
