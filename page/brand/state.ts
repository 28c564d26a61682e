// The brand kit's slice: whether one of its downloads is being prepared. Registered with the
// frame by install_brand.
export interface BrandState {
  /** A logo, badge, banner or archive is being prepared; other kit downloads wait. */
  kit_export_in_flight: boolean;
}

export function create_brand_state(): BrandState {
  return { kit_export_in_flight: false };
}

export const brand_state: BrandState = create_brand_state();

export function reset_brand_state(): void {
  Object.assign(brand_state, create_brand_state());
}

/** Nothing of the signed-in user lives here; a download under way clears its own flag. */
export function forget_brand_on_sign_out(): void {}
