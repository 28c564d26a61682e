// Every message the onboarding flows can put into an error line or the lookup status must be
// known to the catalogue: an unknown one would show as the generic message in every language.
import { beforeEach, describe, expect, it } from "vitest";
import { LANGUAGES, translate_error } from "../../../page/i18n/index";
import { mount_page } from "../core/support/page";

const SIGN_IN_AND_SIGN_UP = [
  "Invalid login credentials", "Email not confirmed", "User already registered",
  "Password should be at least 12 characters.", "Invalid email address", "Too many requests. Please try again later.",
];
const REGISTRATION = [
  "Confirm your email address before continuing.", "Your reseller account is already registered.",
  "Confirm that you are authorised to represent this company.", "Invalid country or billing email.",
  "Registrations are temporarily paused. Please try again later.", "Sign in to your reseller account.",
  "Your session expired. Please sign in again.",
];
const LOOKUP = [
  "Enter a valid business number.",
  "The official registry is temporarily unavailable or the number was not found. Please check the number and try again.",
  "Add the country prefix to the VAT number, for example PL7390518264. Automatic lookup supports France, Poland and EU VAT numbers.",
  "This country is not supported by VIES.", "No public French business record matches this number.",
  "The company was found, but this exact establishment was not. Check the SIRET.",
  "This company or establishment is listed as closed.", "Invalid NIP checksum.", "A Polish NIP contains 10 digits.",
  "This NIP was not found in the Polish VAT register. Complete a registration request for manual review.",
  "VIES did not validate this VAT number.",
  "VIES could not confirm this VAT number. Verify the number or submit a registration for manual review.",
  "Too many company searches. Please try again later.", "Company search is temporarily unavailable.",
  "Enter a valid two-letter country code.", "Enter the two-letter country code for this business number.",
  "No matching LEI record was found for this country.",
  "No LEI-linked company matches this number in the selected country. Submit a registration for manual review.",
  "No public company record matches this number in the selected country.",
  "This business number matches several jurisdictions. Submit it for manual review.",
  "The EU VIES service is not responding. Please try again in a few minutes.",
];
const NETWORK = ["Failed to fetch", "NetworkError when attempting to fetch resource.", "The operation was aborted due to timeout"];
// Texts the flows word themselves, from their text pairs.
const OWN = [
  "The passwords do not match.", "Wait for the company lookup to finish.", "Enter your email first.",
  "The request failed. Try again later.",
];

const GENERIC = "Unable to complete this operation. Please try again.";
const KNOWN = [...SIGN_IN_AND_SIGN_UP, ...REGISTRATION, ...LOOKUP, ...NETWORK, ...OWN];

beforeEach(() => mount_page());

describe("messages of the onboarding flows", () => {
  it.each(KNOWN)("%j stays itself in English", (message) => {
    expect(translate_error(message)).toBe(message);
  });

  it.each(KNOWN)("%j is known in every language", (message) => {
    for (const { code } of LANGUAGES) {
      mount_page(code);
      const generic = translate_error("no such message");
      expect(translate_error(message), `${code}`).not.toBe(generic);
      // A message translated once survives the second translation on display.
      expect(translate_error(translate_error(message)), `${code}`).toBe(translate_error(message));
    }
  });

  it.each([
    ["Invalid login credentials", "Identifiants de connexion invalides"],
    ["Failed to fetch", "Connexion à Calvora impossible. Vérifiez votre connexion Internet."],
    ["No matching LEI record was found for this country.", "Aucun LEI ne correspond à ce pays."],
    ["The passwords do not match.", "Les mots de passe ne correspondent pas."],
  ])("%j reads %j in French", (message, french) => {
    mount_page("fr");
    expect(translate_error(message)).toBe(french);
  });

  it.each([
    ["en", "Missing company field: postal_code", "Complete the required company fields."],
    ["fr", "Missing company field: city", "Complétez les champs obligatoires de votre entreprise."],
    ["en", "Server unavailable (503)", GENERIC],
    ["en", "", GENERIC],
    ["fr", "Database is on fire", "Cette opération n’a pas pu aboutir. Réessayez."],
  ])("in %s, %j shows %j", (language, message, shown) => {
    mount_page(language);
    expect(translate_error(message)).toBe(shown);
  });
});
