import { Component, type ReactNode } from "react";

interface Props {
  /** Draws the failure in place of the children. */
  fallback: (error: unknown) => ReactNode;
  /** A new value (the path, once the user navigates) draws the children again. */
  resetKey: unknown;
  children?: ReactNode;
}

interface State {
  failure: { error: unknown } | null;
  resetKey: unknown;
}

// Catches what fails while its children are drawn, a screen whose code failed
// to load included, and shows the fallback until the reset key changes.
export class ErrorBoundary extends Component<Props, State> {
  override state: State = { failure: null, resetKey: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { failure: { error } };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    return props.resetKey === state.resetKey ? null : { failure: null, resetKey: props.resetKey };
  }

  override render() {
    const { failure } = this.state;
    return failure ? this.props.fallback(failure.error) : this.props.children;
  }
}
