// The pet page shown at the path "/pet" instead of the application.
export default function PetView() {
  return <div className="pet-view" data-testid="pet-view" />;
}
