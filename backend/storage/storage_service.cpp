/*
 * Routes storage requests to handlers and turns the ApiErrors they throw into JSON replies. A
 * handler resolves bucket and name from the route match and settles the caller's right to the
 * object before it asks buckets_ for anything. Downloads, whether public, signed or by service
 * key, all end in serve_object. The store, the links and the keys are held by reference and must
 * outlive the service.
 */
#include "backend/storage/storage_service.h"

#include "backend/db/timestamps.h"
#include "backend/http/api_error.h"
#include "backend/http/url.h"
#include "backend/storage/object_path.h"
#include "backend/http/json_reader.h"

namespace calvora::storage {

using http::ApiError;
using http::ErrorKind;
using http::Request;
using http::Response;
using http::RouteMatch;

namespace {

constexpr const char* kPublicCacheControl = "public, max-age=0, must-revalidate";  // updates must show at once
// Used for signed links and service-key downloads alike: the reply was earned by a token or key,
// so no cache may keep it for someone else.
constexpr const char* kSignedCacheControl = "private, no-store";

ApiError object_not_found() { return ApiError(ErrorKind::not_found, "Object not found", "not_found"); }

// The status appears twice, as the HTTP status and as a string in the body, such as "404". An
// empty code is replaced by "error" so that the field is always filled.
Response render_storage_error(const ApiError& error) {
  const auto status = std::to_string(error.status());
  return Response::json(error.status(), {{"statusCode", status},
                                         {"error", error.code().empty() ? "error" : error.code()},
                                         {"message", error.client_message()}});
}

std::string checked_name(const RouteMatch& match) {
  auto name = decode_object_path(match.rest);
  if (!name) throw ApiError(ErrorKind::bad_request, "Invalid object path", "invalid_key");
  return *name;
}

const BucketConfig& checked_bucket(const RouteMatch& match) {
  const auto* bucket = BucketStore::find(match.param("bucket"));
  if (!bucket) throw ApiError(ErrorKind::not_found, "Bucket not found", "bucket_not_found");
  return *bucket;
}

// Accepts 1 to 31536000 (365 days); 60.5 and "60" are refused by the type test. An unsigned value
// of 2^63 or more turns negative in the conversion and fails the first comparison. The upper bound
// also keeps now + expires_in from overflowing.
std::int64_t checked_expiry(const nlohmann::json& body) {
  const auto it = body.find("expiresIn");
  if (it == body.end() || !it->is_number_integer() || it->get<std::int64_t>() <= 0 ||
      it->get<std::int64_t>() > kMaxSignedLinkSeconds) {
    throw ApiError(ErrorKind::bad_request, "expiresIn must be a positive number of seconds", "invalid_request");
  }
  return it->get<std::int64_t>();
}

nlohmann::json json_object(const Request& request) {
  auto body = http::read_json(request.body);
  if (!body.is_object()) throw ApiError(ErrorKind::bad_request, "Request body must be a JSON object", "invalid_request");
  return body;
}

// Empty means that no download was asked for, and serve_object then names none. For the object
// "a/b.pdf", "?download=x.pdf" gives "x.pdf" and "?download=" gives "b.pdf".
std::string download_name(const Request& request, const std::string& name) {
  const auto query = http::parse_query(request.query);
  const auto it = query.find("download");
  if (it == query.end()) return {};
  if (!it->second.empty()) return it->second;
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

// Signing paths also begin with "/object/", so they have to be named separately as the exception.
void add_upload_routes(http::BodyLimits& limits, std::string_view mount) {
  limits.add_upload_route(std::string(mount) + "/object/", std::string(mount) + "/object/sign/");
}

StorageService::StorageService(BucketStore& buckets, const SignedLinks& links, const auth::ApiKeys& keys)
    : buckets_(buckets), links_(links), keys_(keys) {
  // The handlers capture this, so the service must stay at its address: a copy's router would
  // still call the original object.
  auto bind = [this](Response (StorageService::*method)(const Request&, const RouteMatch&)) {
    return [this, method](const Request& request, const RouteMatch& match) { return (this->*method)(request, match); };
  };
  router_.add("GET", "/object/public/:bucket/*", bind(&StorageService::public_object));
  router_.add("GET", "/object/sign/:bucket/*", bind(&StorageService::signed_object));
  // "/object/sign/docs" also fits the upload pattern below, with "sign" as the bucket; the signing
  // routes are added ahead of it.
  router_.add("POST", "/object/sign/:bucket", bind(&StorageService::sign_many));
  router_.add("POST", "/object/sign/:bucket/*", bind(&StorageService::sign_one));
  router_.add("POST", "/object/:bucket/*", bind(&StorageService::upload));
  router_.add("PUT", "/object/:bucket/*", bind(&StorageService::upload));
  router_.add("GET", "/object/authenticated/:bucket/*", bind(&StorageService::private_object));
}

// Only ApiError becomes a reply here; any other exception passes on to the caller.
Response StorageService::handle(const Request& request, std::string_view path) {
  try {
    const auto found = router_.find(request.method, path);
    if (!found.handler) {
      // A path that exists under another method gives 405, an unknown path 404.
      throw found.path_known ? ApiError(ErrorKind::method_not_allowed, "Method not allowed", "method_not_allowed")
                             : ApiError(ErrorKind::not_found, "Not found", "not_found");
    }
    return (*found.handler)(request, found.match);
  } catch (const ApiError& error) {
    return render_storage_error(error);
  }
}

// Returns only for the service key: a missing or invalid key gives 401, any other valid key 403.
// Handlers that need it call it first, so that a caller without the key learns nothing about
// buckets or objects.
void StorageService::require_service_key(const Request& request) const {
  const auto key = keys_.of_request(request);
  if (key == auth::KeyKind::missing) throw ApiError(ErrorKind::unauthorized, "No API key found in request", "unauthorized");
  if (key == auth::KeyKind::invalid) throw ApiError(ErrorKind::unauthorized, "Invalid API key", "unauthorized");
  if (!keys_.is_service_bearer(request)) {
    throw ApiError(ErrorKind::forbidden, "This operation needs the service key", "unauthorized");
  }
}

Response StorageService::public_object(const Request& request, const RouteMatch& match) {
  const auto& bucket = checked_bucket(match);
  const auto name = checked_name(match);
  if (!bucket.is_public) throw object_not_found();  // a private bucket does not say what it holds
  const auto object = buckets_.object(bucket.name, name);
  if (!object) throw object_not_found();
  return serve_object(request, *object, name, kPublicCacheControl, download_name(request, name));
}

// The token takes the place of an API key, whether the bucket is public or private. It is verified
// before the lookup, so that without a valid one the reply does not tell whether the object
// exists.
Response StorageService::signed_object(const Request& request, const RouteMatch& match) {
  const auto& bucket = checked_bucket(match);
  const auto name = checked_name(match);
  const auto query = http::parse_query(request.query);
  const auto token = query.find("token");
  if (token == query.end() || token->second.empty()) {
    throw ApiError(ErrorKind::bad_request, "Missing token", "missing_token");
  }
  if (!links_.verify(token->second, bucket.name, name, db::now_unix_seconds())) {
    throw ApiError(ErrorKind::bad_request, "Invalid or expired signature", "invalid_signature");
  }
  const auto object = buckets_.object(bucket.name, name);
  if (!object) throw object_not_found();
  return serve_object(request, *object, name, kSignedCacheControl, download_name(request, name));
}

Response StorageService::sign_one(const Request& request, const RouteMatch& match) {
  require_service_key(request);
  const auto& bucket = checked_bucket(match);
  const auto name = checked_name(match);
  const auto expires_in = checked_expiry(json_object(request));
  // Refuses to sign for a missing object. One deleted later still has a valid link, which
  // signed_object then answers with 404.
  if (!buckets_.exists(bucket.name, name)) throw object_not_found();
  return Response::json(200, {{"signedURL", links_.relative_url(bucket.name, name, expires_in)}});
}

Response StorageService::sign_many(const Request& request, const RouteMatch& match) {
  require_service_key(request);
  const auto& bucket = checked_bucket(match);
  const auto body = json_object(request);
  const auto expires_in = checked_expiry(body);
  const auto paths = body.find("paths");
  if (paths == body.end() || !paths->is_array()) {
    throw ApiError(ErrorKind::bad_request, "paths must be a list", "invalid_request");
  }
  // One entry per requested path, in the same order, so the caller can match them by position; a
  // bad path fails its own entry and not the whole batch.
  auto reply = nlohmann::json::array();
  for (const auto& item : *paths) {
    // An item that is not a string becomes an empty name, which valid_object_name refuses, so it
    // is reported with an empty path.
    const auto name = item.is_string() ? item.get<std::string>() : std::string();
    if (!valid_object_name(name) || !buckets_.exists(bucket.name, name)) {
      reply.push_back({{"error", "Either the object does not exist or you do not have access to it"},
                       {"path", name},
                       {"signedURL", nullptr}});
    } else {
      reply.push_back({{"error", nullptr}, {"path", name}, {"signedURL", links_.relative_url(bucket.name, name, expires_in)}});
    }
  }
  return Response::json(200, reply);
}

Response StorageService::upload(const Request& request, const RouteMatch& match) {
  require_service_key(request);
  const auto& bucket = checked_bucket(match);
  const auto name = checked_name(match);
  // PUT replaces an existing object; POST does so only with "x-upsert: true", in any letter case,
  // and otherwise gets a conflict.
  const bool upsert = request.method == "PUT" || http::to_lower_ascii(request.header("x-upsert")) == "true";
  if (!upsert && buckets_.exists(bucket.name, name)) {
    throw ApiError(ErrorKind::conflict, "The resource already exists", "Duplicate");
  }
  // Catch clauses are tried in order, so the one for DatabaseError has to stay ahead of the
  // broader runtime_error. The latter covers target's refusal of a path that leaves the bucket.
  try {
    buckets_.put(bucket.name, name, request.body);
  } catch (const db::DatabaseError&) {
    throw;  // the database's failure, not the name's
  } catch (const std::runtime_error& error) {
    throw ApiError(ErrorKind::bad_request, "Invalid object path", "invalid_key", error.what());
  }
  // "Key" includes the bucket and "path" does not: "docs/a.pdf" against "a.pdf".
  const std::string key = std::string(bucket.name) + "/" + name;
  return Response::json(200, {{"Key", key}, {"path", name}});
}

// Serves public and private buckets alike, since the service key is the only condition.
Response StorageService::private_object(const Request& request, const RouteMatch& match) {
  require_service_key(request);
  const auto& bucket = checked_bucket(match);
  const auto name = checked_name(match);
  const auto object = buckets_.object(bucket.name, name);
  if (!object) throw object_not_found();
  return serve_object(request, *object, name, kSignedCacheControl, download_name(request, name));
}

}  // namespace calvora::storage
