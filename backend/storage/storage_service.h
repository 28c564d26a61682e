// The /storage/v1 endpoints: public objects, signed links (creating them
// needs the service key), uploads by the service key, with content types,
// validators, ranges and cache rules.
#pragma once

#include <string_view>

#include "backend/auth/api_keys.h"
#include "backend/http/limits.h"
#include "backend/http/message.h"
#include "backend/http/router.h"
#include "backend/storage/bucket_store.h"
#include "backend/storage/signed_links.h"

namespace calvora::storage {

// Uploads (POST or PUT of an object, not of a signing request) may be larger
// than JSON. mount: where the service answers, "/storage/v1".
void add_upload_routes(http::BodyLimits& limits, std::string_view mount);

class StorageService {
 public:
  StorageService(BucketStore& buckets, const SignedLinks& links, const auth::ApiKeys& keys);

  // path: what follows "/storage/v1".
  http::Response handle(const http::Request& request, std::string_view path);

 private:
  http::Response public_object(const http::Request& request, const http::RouteMatch& match);
  http::Response signed_object(const http::Request& request, const http::RouteMatch& match);
  http::Response sign_one(const http::Request& request, const http::RouteMatch& match);
  http::Response sign_many(const http::Request& request, const http::RouteMatch& match);
  http::Response upload(const http::Request& request, const http::RouteMatch& match);
  http::Response private_object(const http::Request& request, const http::RouteMatch& match);
  void require_service_key(const http::Request& request) const;

  BucketStore& buckets_;
  const SignedLinks& links_;
  const auth::ApiKeys& keys_;
  http::Router router_;
};

// Serves a stored object: 200, 206, 304 or 416 from the request's Range and
// validators. name gives the content type; cache_control is what a successful
// reply carries.
http::Response serve_object(const http::Request& request, const StoredObject& object, std::string_view name,
                            std::string_view cache_control, std::string_view download_name);

}  // namespace calvora::storage
