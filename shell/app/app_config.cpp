/*
 * Gathers the build's constants and the given backend URL into one AppConfig. The policy is built
 * first, so a refused URL returns its error before any field is filled.
 */
#include "shell/app/app_config.h"

#include "shell/assets/security_policy.h"
#include "shell/foundation/identity.h"
#include "shell/foundation/origin.h"

namespace calvora::app {

Result<AppConfig> build_app_config(std::string_view backend_url) {
  auto policy = assets::build_security_policy(backend_url);
  if (!policy) return fail(policy.error());
  AppConfig config;
  config.version = identity::kVersion;
  config.start_url = origin::kStartUrl;
  config.backend_url = backend_url;
  config.security_policy = std::move(policy).value();
  return config;
}

}  // namespace calvora::app
