/*
 * Checks the policy text that build_security_policy gives for a backend URL, and the URLs it
 * refuses. Two parameterised suites share the work: one compares each accepted URL's result with a
 * complete policy string, the other requires an error that quotes the URL. The comparison is
 * exact, so a change to a directive's order, spacing or content must also be made in every
 * expected string. Both tests look at ok() first, since what may be read next, value() or error(),
 * depends on it.
 */
#include "shell/assets/security_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace calvora::assets {
namespace {

struct PolicyCase {
  // Becomes the suffix of the test's name, so it must be unique in the suite and hold only ASCII
  // letters, digits and underscores.
  std::string label;
  std::string backend_url;
  std::string policy;
};

class SecurityPolicyTest : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(SecurityPolicyTest, IsTheFullPolicyText) {
  const auto policy = build_security_policy(GetParam().backend_url);
  ASSERT_TRUE(policy.ok()) << policy.error();
  EXPECT_EQ(policy.value(), GetParam().policy);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, SecurityPolicyTest,
    ::testing::Values(
        PolicyCase{"https_project", "https://abcdefghijklmnop.supabase.co",
                   "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                   "img-src 'self' blob: data:; connect-src calvora://app/__ipc/ "
                   "https://abcdefghijklmnop.supabase.co wss://abcdefghijklmnop.supabase.co; "
                   "object-src 'none'; base-uri 'self'; form-action 'self'"},
        PolicyCase{"http_development", "http://127.0.0.1:54321",
                   "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                   "img-src 'self' blob: data:; connect-src calvora://app/__ipc/ "
                   "http://127.0.0.1:54321 ws://127.0.0.1:54321; "
                   "object-src 'none'; base-uri 'self'; form-action 'self'"},
        PolicyCase{"https_with_port", "https://api.example.com:8443",
                   "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                   "img-src 'self' blob: data:; connect-src calvora://app/__ipc/ "
                   "https://api.example.com:8443 wss://api.example.com:8443; "
                   "object-src 'none'; base-uri 'self'; form-action 'self'"},
        PolicyCase{"ipv6_loopback", "http://[::1]:54321",
                   "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                   "img-src 'self' blob: data:; connect-src calvora://app/__ipc/ "
                   "http://[::1]:54321 ws://[::1]:54321; "
                   "object-src 'none'; base-uri 'self'; form-action 'self'"}),
    [](const auto& info) { return info.param.label; });

class SecurityPolicyRefusalTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SecurityPolicyRefusalTest, RefusesTheUrl) {
  const auto policy = build_security_policy(GetParam());
  ASSERT_FALSE(policy.ok()) << policy.value();
  EXPECT_NE(policy.error().find(GetParam()), std::string::npos) << policy.error();
}

// Only a bare lower-case http or https origin passes, so even a lone trailing slash is refused. A
// semicolon in the URL would end connect-src and start a directive of its own. Ports 0 and 65536
// sit just outside the range 1 to 65535. There is no name generator, so a failing case is reported
// by its index.
INSTANTIATE_TEST_SUITE_P(Urls, SecurityPolicyRefusalTest,
                         ::testing::Values("", "ftp://example.com", "wss://example.com", "example.com", "https://",
                                           "https://user@example.com", "https://user:pw@example.com",
                                           "https://example.com/", "https://example.com/rest/v1",
                                           "https://example.com?x=1", "https://example.com#top",
                                           "https://exa mple.com", "https://example.com; script-src *",
                                           "https://example.com'", "https://example.com:", "https://example.com:0",
                                           "https://example.com:65536", "https://example.com:8o",
                                           "https://.example.com", "https://[::1", "https://[]",
                                           "https://[::1]x", "HTTPS://example.com"));

}  // namespace
}  // namespace calvora::assets
