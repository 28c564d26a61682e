// What every badge and banner carries: the texts in the current language and the company name.
export interface BannerContent {
  readonly headline: string;
  readonly features: readonly string[];
  readonly official: string;
  readonly company: string;
  /** The language of the texts, for upper-casing the label ("i" is "İ" in Turkish). */
  readonly locale?: string;
}
