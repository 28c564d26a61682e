/*
 * Takes in transfer receipts and serves them back. An upload is hashed, checked in one
 * transaction, written to storage, then checked again and recorded in a second, so that the file
 * write holds up neither. Reading starts from the row, which decides who may see the receipt and
 * where its file lies; only then is storage read.
 */
#include "backend/sales/proof_routes.h"


#include "backend/crypto/crypto.h"
#include "backend/db/timestamps.h"
#include "backend/http/api_error.h"
#include "backend/sales/proofs.h"
#include "backend/sales/sales_access.h"
#include "backend/sales/sales_messages.h"
#include "backend/storage/inert_object.h"

namespace calvora::sales {

namespace {

constexpr db::Query kFindDuplicate{"sales_find_duplicate_proof",
                                   "SELECT id FROM cv_reseller_proofs WHERE reseller_id = ?1 AND digest = ?2"};
constexpr db::Query kCountSince{"sales_count_proofs_since",
                                "SELECT COUNT(*) AS n FROM cv_reseller_proofs WHERE reseller_id = ?1 AND created_at >= ?2"};

using functions::FunctionRequest;
using http::ApiError;
using http::ErrorKind;

// Relies on `sniff_proof_type` having chosen the type: the one left after PDF and PNG is JPEG.
const char* extension_of(const std::string& content_type) {
  if (content_type == "application/pdf") return "pdf";
  if (content_type == "image/png") return "png";
  return "jpg";
}

// The daily allowance starts anew at midnight UTC, written in the same form as `created_at`:
// 2026-12-15T17:39:43.766Z gives 2026-12-15T00:00:00.000Z.
std::string start_of_day(std::chrono::system_clock::time_point now) {
  return db::time_text(std::chrono::floor<std::chrono::days>(now));
}

// Inside a transaction: the refusals that depend on what is stored.
void check_allowance(db::Connection& c, const SalesSettings& settings, const std::string& reseller_id,
                     const std::string& digest, std::chrono::system_clock::time_point now) {
  // Duplicates are looked for per reseller, so another reseller's copy of the same file does not
  // count.
  if (c.query_one(kFindDuplicate, {reseller_id, digest})) throw ApiError(ErrorKind::conflict, kProofDuplicate);
  const auto today = c.query_one(kCountSince, {reseller_id, start_of_day(now)});
  // With a limit of 20, an upload that finds 19 stored passes and one that finds 20 is refused.
  if (today && today->integer("n") >= settings.daily_proof_limit) {
    throw ApiError(ErrorKind::too_many_requests, kUploadLimit);
  }
}

http::Response upload_proof(SalesService& sales, const FunctionRequest& request) {
  auto& context = *sales.context;
  const auto now = std::chrono::system_clock::now();
  std::string reseller_id;
  std::string digest;
  std::optional<std::string> content_type;
  const auto* part = request.form_part("file");
  // Hashed before the transaction: the write lock is not held through 10 MB of SHA-256.
  if (part) digest = crypto::sha256_hex(part->data);
  context.database.transaction([&](db::Connection& c) {
    // The caller comes first, so that someone who may not sell hears that rather than a complaint
    // about the file.
    reseller_id = selling_caller(c, request).user.id;
    if (!part || !part->file_name || part->data.empty()) throw ApiError(ErrorKind::bad_request, kAttachFile);
    if (part->data.size() > kMaxProofBytes) throw ApiError(ErrorKind::payload_too_large, kMaxFileSize);
    // The type comes from the bytes; the type the client declares plays no part.
    content_type = sniff_proof_type(part->data);
    if (!content_type) throw ApiError(ErrorKind::unprocessable, kNotGenuineFile);
    check_allowance(c, sales.settings, reseller_id, digest, now);
  });
  // Not null here: a missing part made the transaction above throw.
  const auto& bytes = part->data;

  const auto id = crypto::random_uuid();
  const auto object_path = "proofs/" + reseller_id + "/" + id + "." + extension_of(*content_type);
  // The object goes in before its row, so that a committed row has a file to point to.
  context.buckets.put(storage::kRecordsBucket, object_path, bytes);
  const auto created_at = db::time_text(now);
  try {
    context.database.transaction([&](db::Connection& c) {
      // Checked again: another upload may have landed while the file was written.
      check_allowance(c, sales.settings, reseller_id, digest, now);
      insert_proof(c, {id, reseller_id, digest, *content_type, static_cast<std::int64_t>(bytes.size()), object_path,
                       created_at});
    });
  } catch (...) {
    // Covers a refusal by the second check as well as a database failure, since either leaves the
    // object without a row.
    try {
      context.buckets.remove(storage::kRecordsBucket, object_path);
    } catch (const std::exception&) {
      // the first failure is the one to report
    }
    throw;
  }
  return functions::function_json(
      200, {{"proof", {{"id", id}, {"content_type", *content_type}, {"size", bytes.size()}, {"created_at", created_at}}}});
}

http::Response proof_file(SalesService& sales, const FunctionRequest& request, const std::string& id) {
  auto& context = *sales.context;
  if (!valid_reference(id)) throw ApiError(ErrorKind::bad_request, kInvalidProof);
  std::optional<Proof> proof;
  context.database.transaction([&](db::Connection& c) {
    const auto caller = sales_reader(c, request);
    proof = find_proof(c, id);
    // Someone else's receipt reads as missing: ids do not reveal what exists.
    if (!proof || (!caller.user.is_admin && proof->reseller_id != caller.user.id)) {
      throw ApiError(ErrorKind::not_found, kProofNotFound);
    }
  });
  auto bytes = context.buckets.read(storage::kRecordsBucket, proof->object_path);
  if (!bytes) throw ApiError(ErrorKind::not_found, kProofNotFound, {}, "receipt file missing: " + proof->object_path);
  auto response = http::Response::text(200, proof->content_type, std::move(*bytes));
  // A receipt is meant for this reader alone, so neither shared caches nor the browser should keep
  // it.
  response.headers.set("cache-control", "private, no-store");
  storage::label_stored_object(response, proof->content_type);
  return response;
}

}  // namespace

void add_proof_routes(functions::FunctionService& service, std::shared_ptr<SalesService> sales) {
  // The handlers share ownership of `sales`, which keeps it alive as long as the routes.
  service.route("POST", "/proof", [sales](const FunctionRequest& r, const http::RouteMatch&) {
    return upload_proof(*sales, r);
  });
  service.route("GET", "/proof/:id", [sales](const FunctionRequest& r, const http::RouteMatch& m) {
    return proof_file(*sales, r, m.param("id"));
  });
}

}  // namespace calvora::sales
