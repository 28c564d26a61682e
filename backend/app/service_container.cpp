/*
 * Builds the services of one server process in dependency order and dispatches requests to them. A
 * request goes through route, which picks a handler and the place to run it without running it;
 * the handler then calls either the functions registry or serve, inside with_cors. The services
 * share one database, outbox and change bus, all owned by the container. Mail delivery is
 * separate: it starts only through start_mail_delivery, and the destructor disconnects it before
 * the other members go.
 */
#include "backend/app/service_container.h"

#include <cstdio>

#include "backend/app/mounts.h"
#include "backend/app/reseller_function.h"
#include "backend/app/service_declarations.h"
#include "backend/db/migrations.h"
#include "backend/db/postgres_database.h"
#include "backend/db/sqlite_database.h"
#include "backend/http/cors.h"
#include "backend/realtime/postgres_change_bus.h"
#include "backend/registry/company_registry.h"
#include "backend/reseller/password_reset_settings.h"
#include "backend/sales/account_sales.h"

namespace calvora::app {

namespace {

// "/auth/v1/token" under "/auth/v1" gives "/token"; "/auth/v1x" is no match.
std::optional<std::string_view> under(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return std::nullopt;
  const auto rest = path.substr(prefix.size());
  // Requires the prefix to end at a path segment. The returned view points into the caller's path,
  // so that string must outlive it.
  if (!rest.empty() && rest.front() != '/') return std::nullopt;
  return rest.empty() ? std::string_view("/") : rest;
}

// Reports each variable as unset, so the constructor can pass on a callable environment even when
// the settings carry none.
Environment no_environment() {
  return [](const char*) { return std::optional<std::string>(); };
}

}  // namespace

// The order of the steps matters: the folder is prepared before the secrets and the SQLite file
// inside it are opened, the migrations run before the stores that use the tables are built, and
// each service is built after the ones it is given by reference.
ServiceContainer::ServiceContainer(const Settings& settings, const std::filesystem::path& executable)
    : settings_(settings), row_policy_(service_row_policy()) {
  prepare_data_folder(settings_.data_dir);
  secrets_ = load_or_create_secrets(settings_.data_dir);
  database_ = settings_.database_url ? db::open_postgres(*settings_.database_url, settings_.database_pool_size)
                                     : db::open_sqlite(database_file(settings_.data_dir));
  db::apply_migrations(*database_, service_schema().migrations());
  if (settings_.database_url) {
    changes_ = std::make_unique<realtime::PostgresChangeBus>(*settings_.database_url, settings_.realtime_replay_window);
  } else {
    changes_ = std::make_unique<realtime::InProcessChangeBus>();
  }

  const auto site_url = settings_.effective_site_url();
  // A secret key from the settings takes precedence over the service key loaded from the data
  // folder.
  api_keys_ = std::make_unique<auth::ApiKeys>(settings_.publishable_key,
                                              settings_.secret_key.value_or(secrets_.service_key));
  access_tokens_ = std::make_unique<auth::AccessTokens>(secrets_.jwt_secret, site_url + "/auth/v1");
  accounts_ = std::make_unique<auth::AccountStore>(*database_);
  outbox_ = std::make_unique<mail::Outbox>(*database_, settings_.data_dir / "outbox", settings_.mail_from);
  const auto environment = settings_.environment ? settings_.environment : no_environment();
  auth_service_ = std::make_unique<auth::AuthService>(
      *accounts_, *access_tokens_, *api_keys_, *outbox_,
      auth::AuthOptions{site_url, settings_.confirm_email, settings_.signup_enabled, settings_.auth_limits,
                        reseller::password_reset_settings_from(environment), sales::account_holds_sales});
  buckets_ = storage::open_bucket_store(*database_, settings_.data_dir / "storage");
  signed_links_ = std::make_unique<storage::SignedLinks>(secrets_.jwt_secret);
  storage_ = std::make_unique<storage::StorageService>(*buckets_, *signed_links_, *api_keys_);
  // The callback captures this and reaches auth_service_ when a request arrives, so the container
  // must stay at the same address while the registry is in use.
  functions_ = std::make_unique<functions::FunctionRegistry>(
      *api_keys_, [this](const http::Request& request, auth::SessionCheck session) {
        return auth_service_->check_bearer(request, session);
      });
  reseller_ = std::make_shared<reseller::ResellerContext>(
      reseller::ResellerServices{*database_, *outbox_, *changes_, *accounts_, auth_service_->recovery(), *buckets_,
                                 *signed_links_,
                                 registry::make_company_registry(*database_, environment)},
      reseller::ResellerOptions{settings_.reseller, site_url, environment, settings_.test_hooks});
  register_reseller_function(*functions_, reseller_);
  register_password_reset_function(*functions_, reseller_);
  page_ = std::make_unique<PageFiles>(find_page_dir(settings_.page_dir, executable), page_security_policy(site_url));
}

// The outbox callback holds a raw pointer to the SMTP delivery. It is cleared first, so that a
// message queued during shutdown can't wake a destroyed object.
ServiceContainer::~ServiceContainer() {
  if (outbox_) outbox_->set_on_enqueued(nullptr);
  smtp_.reset();
}

void ServiceContainer::start_mail_delivery() {
  // Does nothing without an SMTP URL, and a second call keeps the delivery already running.
  if (!settings_.smtp_url || smtp_) return;
  smtp_ = std::make_unique<mail::SmtpDelivery>(*outbox_, *settings_.smtp_url);
  outbox_->set_on_enqueued([smtp = smtp_.get()] { smtp->wake(); });
}

namespace {

// The detail of an unexpected failure stays in the log; the client gets a plain message.
template <class Serve>
http::Response with_cors(const http::Request& request, Serve serve) {
  http::Response response;
  try {
    response = serve();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s %s failed: %s\n", request.method.c_str(), request.path.c_str(), error.what());
    response = http::Response::json(500, {{"error", "Internal error."}, {"message", "Internal error."}});
  }
  // Added after the try block so that the 500 response carries the headers too; without them a
  // browser would hide the error from a page on another origin.
  http::add_cors_headers(response);
  return response;
}

}  // namespace

// Preflights are recognised before any prefix, so they are answered without reaching a service.
// The returned handlers take the request as an argument and don't capture the one seen here,
// because they may run later on another thread.
http::RoutedRequest ServiceContainer::route(const http::Request& request) const {
  if (http::is_preflight(request)) {
    return {http::Placement::io_thread, [](const http::Request&) { return http::preflight_response(); }};
  }
  if (auto rest = under(request.path, kFunctionsPrefix)) {
    auto call = functions_->resolve(request, *rest);
    // Read before call is moved into the handler below; the handler reuses that resolved call
    // instead of looking up the route again.
    const auto placement = call.placement();
    return {placement, [this, call = std::move(call)](const http::Request& r) {
              return with_cors(r, [&] { return functions_->handle(r, call); });
            }};
  }
  return {http::Placement::handler_pool,
          [this](const http::Request& r) { return with_cors(r, [&] { return serve(r); }); }};
}

// The service prefixes are tested before the page because the page answers any GET or HEAD, if
// only with a 404. Behind it, 405 is left for other methods on paths outside the prefixes.
http::Response ServiceContainer::serve(const http::Request& request) const {
  const std::string_view path = request.path;
  if (auto rest = under(path, kAuthPrefix)) return auth_service_->handle(request, *rest);
  if (auto rest = under(path, kStoragePrefix)) return storage_->handle(request, *rest);
  // Reached by plain HTTP requests under the realtime prefix; status 426 tells the client to
  // upgrade the connection.
  if (under(path, kRealtimePrefix)) {
    return http::Response::json(426, {{"message", "Realtime needs a WebSocket connection"}});
  }
  if (under(path, kRestPrefix)) return http::Response::json(404, {{"message", "No REST API on this server"}});
  if (auto page = page_->serve(request)) return *page;
  return http::Response::json(405, {{"message", "Method not allowed"}});
}

}  // namespace calvora::app
