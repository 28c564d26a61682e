// The review desk's list already written as text, kept with the revision of what it shows
// (partner_list_revision). It is served again only at that same revision, so a change of any
// member, sign-in address or sale behind a balance, by any writer, retires it. One list is
// kept: the latest read.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "backend/reseller/partner_records.h"

namespace calvora::reseller {

class PartnerListCache {
 public:
  // The list read at exactly this revision, or null.
  std::shared_ptr<const std::string> find(const PartnerListRevision& revision) const;
  // A list read at an older revision than the one kept never replaces it.
  void store(const PartnerListRevision& revision, std::shared_ptr<const std::string> body);

 private:
  mutable std::mutex mutex_;
  PartnerListRevision revision_;
  std::shared_ptr<const std::string> body_;
};

}  // namespace calvora::reseller
