// The dashboard slice (the dashboard and software screens): whether a product download link is
// being requested. Registered with the frame by install_dashboard.
export interface DashboardState {
  download_in_flight: boolean;
}

export function create_dashboard_state(): DashboardState {
  return { download_in_flight: false };
}

export const dashboard_state: DashboardState = create_dashboard_state();

export function reset_dashboard_state(): void {
  Object.assign(dashboard_state, create_dashboard_state());
}

/** Nothing of the signed-in user lives here; a request under way clears its own flag. */
export function forget_dashboard_on_sign_out(): void {}
