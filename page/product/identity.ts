// Product identity, a leaf: the maker's details shown in the sign-in footers and the brand kit,
// and the product and brand names that stay the same in every language.
export const MAKER_LEGAL_NAME = "Calvora SAS";
export const MAKER_CITY = "Lyon";
export const MAKER_WEB_DOMAIN = "calvora.com";
export const PRODUCT_NAME = "Calvora Reseller";
export const BRAND_NAME = "Calvora";
