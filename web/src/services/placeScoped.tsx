// A view lives at one place: another server or workspace mounts it afresh, so nothing it held
// (an open record, a draft, a selection) outlives the switch, an autosave still pending is made
// at its unmount, and every write it makes goes where its data came from.
import { createElement, type ComponentType } from "react";
import { placeKey, type PlaceInputs } from "../ui/place";

export function placeScoped<P extends PlaceInputs & object>(View: ComponentType<P>): ComponentType<P> {
  function AtPlace(props: P) {
    return createElement(View, { ...props, key: placeKey(props) });
  }
  AtPlace.displayName = `placeScoped(${View.displayName ?? View.name})`;
  return AtPlace;
}
