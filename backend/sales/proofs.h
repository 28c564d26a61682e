// Transfer receipts: recognised by their first bytes, stored privately under
// ids we generate, attached to at most one sale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/db/database.h"
#include "backend/sales/sale_reference.h"

namespace calvora::sales {

// "application/pdf", "image/png" or "image/jpeg" by the file's signature; nullopt otherwise.
std::optional<std::string> sniff_proof_type(std::string_view bytes);

struct Proof {
  std::string id;
  std::string reseller_id;
  std::string content_type;
  std::string object_path;
  std::optional<std::string> sale_id;
};

struct NewProof {
  std::string id;
  std::string reseller_id;
  std::string digest;  // SHA-256 of the file, hex
  std::string content_type;
  std::int64_t size = 0;
  std::string object_path;
  std::string created_at;
};
// Throws db::DatabaseError (constraint) for a second copy of one file by one reseller.
void insert_proof(db::Connection& c, const NewProof& proof);

std::optional<Proof> find_proof(db::Connection& c, const std::string& id);
// Throws db::DatabaseError (constraint) when the proof is already attached.
void attach_proof(db::Connection& c, const std::string& proof_id, const std::string& sale_id);

}  // namespace calvora::sales
