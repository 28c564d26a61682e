#include "backend/reseller/partner_list_cache.h"

namespace calvora::reseller {

std::shared_ptr<const std::string> PartnerListCache::find(const PartnerListRevision& revision) const {
  std::lock_guard lock(mutex_);
  return body_ && revision_ == revision ? body_ : nullptr;
}

void PartnerListCache::store(const PartnerListRevision& revision, std::shared_ptr<const std::string> body) {
  if (!body) return;
  std::lock_guard lock(mutex_);
  // Both counters only grow: a revision no later in either is older, or the one kept.
  if (body_ && revision.members <= revision_.members && revision.sales <= revision_.sales) return;
  revision_ = revision;
  body_ = std::move(body);
}

}  // namespace calvora::reseller
