// The messages of the licence sale, word for word as the page translates them.
#pragma once

namespace calvora::sales {

// Each message is a plain C string, inline constexpr so that several source files can include this
// header without duplicate definitions. Because the page translates by exact wording, changing
// even a full stop here needs the same change in its translations.
inline constexpr const char* kInvalidLicence = "Invalid licence selection.";
inline constexpr const char* kChooseHigherPlan = "Choose a higher licence plan.";
inline constexpr const char* kNotGenuineFile = "Only genuine PDF, PNG or JPEG files are accepted.";
inline constexpr const char* kNotApproved = "Your reseller account must be approved by Calvora before activating licences.";
inline constexpr const char* kUseResellerAccount = "Use a reseller account to activate a customer licence.";
inline constexpr const char* kTaxApproval = "Company tax details require Calvora approval.";
inline constexpr const char* kUnreadableLicence = "Unable to read the current licence.";
inline constexpr const char* kInvalidCustomerEmail = "Enter a valid customer email.";
inline constexpr const char* kNotAssigned = "This customer is not assigned to your reseller account.";
inline constexpr const char* kExistingLicence = "An existing licence was found. Select renewal or upgrade, or contact Calvora.";
inline constexpr const char* kOnlyOwnLicences = "Only licences assigned to your reseller account can be renewed or upgraded.";
inline constexpr const char* kRenewSamePlan = "Renew the current plan; use Upgrade to change the plan.";
inline constexpr const char* kExpiredUpgrade = "An expired licence must be renewed before upgrading.";
inline constexpr const char* kSaleNotFound = "Sale not found.";
// An invoice can exist without its PDF: the sale row holds invoice_no and invoice_object as
// separate columns, both empty until set, and the invoice date is tied to the drawing of the
// number, not of the PDF.
inline constexpr const char* kPdfNotSaved = "The invoice is issued but its PDF could not be saved. Please download it again.";
inline constexpr const char* kLicenceChanged = "The customer licence changed after this request. Contact Calvora before continuing.";
inline constexpr const char* kAccountFailed = "Unable to create the customer account. Retry this activation from Sales.";
inline constexpr const char* kInvalidPaymentReview = "Invalid payment review.";
inline constexpr const char* kUploadLimit = "Upload limit reached.";
// The 10 MB is written out in this text and again in kAttachFile, not derived from a constant, so
// a different limit means editing both.
inline constexpr const char* kMaxFileSize = "Maximum file size is 10 MB.";
inline constexpr const char* kAttachFile = "Attach a PDF, PNG or JPEG file up to 10 MB.";
// cv_reseller_proofs is unique on (reseller_id, digest): a second receipt with the same digest is
// a duplicate for the same reseller, but not for another one.
inline constexpr const char* kProofDuplicate = "This proof has already been submitted.";
// This differs from kProofDuplicate: proof_id is unique in cv_reseller_sales, so one stored
// receipt can back one sale at most.
inline constexpr const char* kProofUsed = "This proof is already attached to a sale.";
inline constexpr const char* kInvalidProof = "Invalid proof reference.";
inline constexpr const char* kProofNotFound = "Proof not found.";
inline constexpr const char* kActivationIncomplete = "The licence activation is not complete.";
inline constexpr const char* kInvalidActivation = "Invalid activation reference.";
inline constexpr const char* kActivationNotFound = "Activation not found.";
inline constexpr const char* kActivationReused =
    "This activation reference was already used for a different request. Resume the original sale from Sales.";
inline constexpr const char* kSaleInProgress = "A sale is already in progress for this customer or proof. Resume it from Sales.";
inline constexpr const char* kActivationLimit = "Activation limit reached. Contact Calvora.";
inline constexpr const char* kAcceptDeclaration = "Accept the current declaration before activation.";
inline constexpr const char* kEnterNames = "Enter the customer first and last name.";
inline constexpr const char* kUploadProofFirst = "Upload the transfer proof before activation.";
inline constexpr const char* kProofUnverified = "The transfer proof could not be verified.";
inline constexpr const char* kEnterReference = "Enter the bank transfer reference.";
inline constexpr const char* kTransferDate = "Enter a valid transfer date, no later than today.";
inline constexpr const char* kTransferAmount = "The transfer amount must match the amount due to Calvora.";
// A missing or empty page query is not an error, since sales_page reads it as page 0; it gives
// nullopt for text that is not a whole number in range.
inline constexpr const char* kInvalidSalesPage = "Choose a valid sales page.";
// The quote route sends this once a reseller is over its limit, even when the quote itself was
// refused for another reason.
inline constexpr const char* kTooManyRequests = "Too many requests. Please try again later.";

}  // namespace calvora::sales
