/*
 * Runs the parsed commands and turns each outcome into a process exit code. Each command body runs
 * inside guarded, which reports expected exceptions as one line on standard error, and each starts
 * by merging the environment with its command-line options. The serve command wires the server,
 * the services and the realtime feed together in a fixed order and blocks until the server stops.
 * The other commands do one job and return, printing their results on standard output.
 */
#include "backend/app/commands.h"
#include "backend/app/data_folder.h"

#include <malloc.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "backend/app/demo_data.h"
#include "backend/app/service_container.h"
#include "backend/app/service_declarations.h"
#include "backend/app/settings.h"
#include "backend/db/database.h"
#include "backend/http/access_log.h"
#include "backend/http/api_error.h"
#include "backend/http/server.h"
#include "backend/realtime/realtime_feed.h"
#include "backend/realtime/test_hooks.h"
#include "backend/app/reseller_function.h"
#include "backend/storage/object_path.h"

namespace calvora::app {

namespace {

// Counted in bytes after the newline is removed, but before a trailing carriage return is dropped.
constexpr std::size_t kMaxPasswordInputBytes = 4096;

// The environment is read first and the options are laid over it, so a command-line value wins
// over a variable. Commands without a listen option pass nullopt.
Settings settings_with(const std::optional<std::string>& data_dir, const std::optional<std::string>& listen) {
  Settings settings = settings_from(process_environment());
  if (data_dir) settings.data_dir = *data_dir;
  if (listen) apply_listen(settings, *listen);
  return settings;
}

// Goes to standard error, which keeps standard output for results such as the printed keys.
void report(const std::string& message) { std::fprintf(stderr, "calvora-backend: %s\n", message.c_str()); }

// Runs a command body, turning the expected failures into one clear line.
template <class Body>
int guarded(Body body) {
  // Handlers are tried in order, so the general std::exception has to stay last. Bad arguments
  // return the usage code at once; the other handlers fall out of the try block to the shared
  // failure code.
  try {
    return body();
  } catch (const std::invalid_argument& error) {
    report(error.what());
    return kExitUsage;
  } catch (const http::StartError& error) {
    report(error.what());
  } catch (const DataFolderError& error) {
    report(error.what());
  } catch (const db::DatabaseError& error) {
    report(std::string("database: ") + error.what());
  } catch (const http::ApiError& error) {
    report(error.client_message());
  } catch (const std::exception& error) {
    report(error.what());
  }
  return kExitFailure;
}

// Replies of 100 KB (a page of sales) are built and freed thousands of times a
// second. By default glibc hands such memory back to the kernel as soon as it
// is freed, and every reply then pays for fresh zeroed pages; keeping up to
// kKeptFreeBytes per arena and never serving these sizes with mmap avoids it.
constexpr int kKeptFreeBytes = 64 * 1024 * 1024;
// Requests below 4 MiB come from the heap rather than from a mapping of their own, which covers a
// 100 KB reply many times over.
constexpr int kMmapThresholdBytes = 4 * 1024 * 1024;

// Setting these values also turns off glibc's own adjustment of the mmap threshold, so the limits
// stay fixed while the server runs.
void keep_freed_memory() {
  ::mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
  ::mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
}

}  // namespace

// The allocator is tuned before anything else, so the server's buffers fall under the new limits
// from the start.
int run_serve(const ServeCommand& command, const std::filesystem::path& executable) {
  keep_freed_memory();
  return guarded([&] {
    auto settings = settings_with(command.data_dir, command.listen);
    http::set_access_log_enabled(settings.access_log);
    // Declared before the server so that it outlives the server's threads.
    std::unique_ptr<ServiceContainer> services;  // set before the first connection is accepted
    // Shared with the sessions; outlives the server, so sessions can unwatch as they end.
    std::shared_ptr<realtime::RealtimeFeed> feed;
    // The handler captures the services pointer by reference while it is still null. That works
    // because requests arrive after start(), when the pointer has been set.
    http::Server server(http::ServerOptions{settings.listen_host, settings.listen_port, settings.io_threads,
                                            settings.handler_threads},
                        [&services](const http::Request& request) { return services->route(request); });
    // Bind first: a busy port fails before anything is written, and port 0
    // becomes the real port in the links the server sends.
    const auto port = server.bind();
    // With port 0 the settings would still say 0, so the bound port is written back before the
    // services are built from them.
    settings.listen_port = port;
    services = std::make_unique<ServiceContainer>(settings, executable);
    services->start_mail_delivery();
    server.set_body_limits(service_body_limits());
    // Needs finished services, and its token check holds a plain pointer to their auth object.
    // Locals are destroyed in reverse order: the server, this feed reference, then the services.
    feed = realtime::RealtimeFeed::create(
        services->changes(), services->api_keys(),
        [auth = &services->auth()](std::string_view token) { return auth->verify_access_token(token); },
        services->row_policy());
    server.add_websocket_upgrade(realtime::kRealtimeWebSocketPath, feed->upgrade_hook());
    if (settings.test_hooks) {
      std::fprintf(stderr, "calvora-backend: test hooks enabled (%s); never use this in production\n",
                   kTestHooksVariable);
      realtime::register_test_hooks(services->functions().add(kResellerFunction), services->database(),
                                    services->changes());
    }
    // Comes after the body limits, the websocket path and the test hooks are in place, so the
    // first connection already meets the complete setup.
    server.start();
    const bool v6 = settings.listen_host.find(':') != std::string::npos;
    const auto host = v6 ? "[" + settings.listen_host + "]" : settings.listen_host;
    std::fprintf(stderr, "calvora-backend listening on http://%s:%u (data folder %s)\n", host.c_str(),
                 static_cast<unsigned>(port), settings.data_dir.c_str());
    std::fflush(stderr);
    // Blocks until the server ends; returning earlier would destroy the server and its services.
    server.wait();
    std::fprintf(stderr, "calvora-backend stopped\n");
    return kExitOk;
  });
}

int run_admin_create(const AdminCreateCommand& command, const std::filesystem::path& executable) {
  return guarded([&] {
    const auto settings = settings_with(command.data_dir, std::nullopt);
    std::string password;
    // getline fails when input ends before any character. An empty line succeeds and goes on to
    // create_admin as an empty password.
    if (!std::getline(std::cin, password) || password.size() > kMaxPasswordInputBytes) {
      report("admin create reads the password from standard input (one line)");
      return kExitUsage;
    }
    // Input with Windows line ends keeps its carriage return after getline, and it would otherwise
    // become part of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    ServiceContainer services(settings, executable);
    const auto user = services.auth().create_admin(command.email, password);
    std::printf("administrator %s (%s) is ready\n", user.email.c_str(), user.id.c_str());
    return kExitOk;
  });
}

// Needs the data folder and its secrets but no services, so no ServiceContainer is built. On a new
// folder this generates the secrets.
int run_keys(const KeysCommand& command) {
  return guarded([&] {
    const auto settings = settings_with(command.data_dir, std::nullopt);
    prepare_data_folder(settings.data_dir);
    const auto secrets = load_or_create_secrets(settings.data_dir);
    // A secret key from the settings takes precedence over the stored one. The folder's secrets
    // are loaded either way.
    std::printf("CALVORA_PUBLISHABLE_KEY=%s\nCALVORA_SECRET_KEY=%s\n", settings.publishable_key.c_str(),
                settings.secret_key.value_or(secrets.service_key).c_str());
    return kExitOk;
  });
}

int run_storage_put(const StoragePutCommand& command, const std::filesystem::path& executable) {
  return guarded([&] {
    const auto settings = settings_with(command.data_dir, std::nullopt);
    // Bucket, path and file are checked before the services are built, so a mistyped argument ends
    // the command without touching the data folder.
    if (!storage::BucketStore::find(command.bucket)) {
      report("no bucket named \"" + command.bucket + "\" (buckets: calvora-downloads, calvora)");
      return kExitUsage;
    }
    if (!storage::valid_object_name(command.path)) {
      report("not an acceptable object path: \"" + command.path + "\"");
      return kExitUsage;
    }
    // The error_code form returns false instead of throwing when the path cannot be examined; a
    // directory is refused too.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(command.file, ec)) {
      report("no such file: " + command.file);
      return kExitFailure;
    }
    ServiceContainer services(settings, executable);
    services.buckets().put_file(command.bucket, command.path, command.file);
    std::printf("published %s/%s\n", command.bucket.c_str(), command.path.c_str());
    return kExitOk;
  });
}

int run_demo(const DemoCommand& command, const std::filesystem::path& executable) {
  return guarded([&] {
    const auto settings = settings_with(command.data_dir, std::nullopt);
    ServiceContainer services(settings, executable);
    std::vector<DemoAccount> accounts;
    // Handled here rather than in guarded, since this refusal belongs to the demo command alone.
    try {
      accounts = fill_demo_data(services);
    } catch (const DemoRefused& refused) {
      report(refused.what());
      return kExitFailure;
    }
    // Shown this once: only their hashes are stored.
    std::printf("demo data is ready in %s\n", settings.data_dir.c_str());
    for (const auto& account : accounts) {
      // The width of 17 fits the longest label, "pending reseller:", so the addresses line up.
      std::printf("  %-17s %s  password: %s\n", (account.role + ":").c_str(), account.email.c_str(),
                  account.password.c_str());
    }
    std::printf("  %zu sales for the active reseller\n", kDemoSales);
    return kExitOk;
  });
}

}  // namespace calvora::app
