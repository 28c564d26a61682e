/*
 * Recognises receipt files by their first bytes and keeps their rows. A proof is inserted without
 * a sale and tied to one later by `attach_proof`; the queries run on the caller's connection, and
 * so within whatever transaction it has open.
 */
#include "backend/sales/proofs.h"

#include <array>

namespace calvora::sales {

namespace {

constexpr db::Query kFindProof{"sales_find_proof",
                               "SELECT id, reseller_id, content_type, object_path, sale_id FROM cv_reseller_proofs"
                               " WHERE id = ?1"};
constexpr db::Query kInsertProof{"sales_insert_proof",
                                 "INSERT INTO cv_reseller_proofs (id, reseller_id, digest, content_type, size,"
                                 " object_path, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"};
// The IS NULL test makes the first attachment win: a second one changes no row.
constexpr db::Query kAttachProof{"sales_attach_proof",
                                 "UPDATE cv_reseller_proofs SET sale_id = ?2 WHERE id = ?1 AND sale_id IS NULL"};

struct Signature {
  std::string_view magic;
  const char* content_type;
};

// The lengths count the bytes without the literal's closing null.
constexpr std::array<Signature, 3> kSignatures{{
    {std::string_view("%PDF-", 5), "application/pdf"},
    {std::string_view("\x89PNG\r\n\x1a\n", 8), "image/png"},
    {std::string_view("\xFF\xD8\xFF", 3), "image/jpeg"},
}};

}  // namespace

std::optional<std::string> sniff_proof_type(std::string_view bytes) {
  for (const auto& signature : kSignatures) {
    // Input shorter than a signature cannot match it, so an empty file has no type.
    if (bytes.starts_with(signature.magic)) return signature.content_type;
  }
  return std::nullopt;
}

std::optional<Proof> find_proof(db::Connection& c, const std::string& id) {
  const auto row = c.query_one(kFindProof, {id});
  if (!row) return std::nullopt;
  return Proof{row->text("id"), row->text("reseller_id"), row->text("content_type"), row->text("object_path"),
               row->optional_text("sale_id")};
}

void insert_proof(db::Connection& c, const NewProof& p) {
  c.execute(kInsertProof, {p.id, p.reseller_id, p.digest, p.content_type, p.size, p.object_path, p.created_at});
}

void attach_proof(db::Connection& c, const std::string& proof_id, const std::string& sale_id) {
  // Zero changed rows means that the proof already has a sale or does not exist.
  if (c.execute(kAttachProof, {proof_id, sale_id}) != 1) {
    throw db::DatabaseError(db::DatabaseError::Kind::constraint, "proof " + proof_id + " is already attached");
  }
}

}  // namespace calvora::sales
