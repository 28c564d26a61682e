/*
 * Takes an installer through verification, a one-at-a-time gate, the hand-off and a delayed exit
 * request. Verification comes before the gate, so a refused installer never holds up another one.
 * A failed hand-off opens the gate again, while a successful one leaves it closed, because the
 * exit request follows.
 */
#include "shell/commands/run_update_installer.h"

#include <exception>
#include <future>
#include <string>
#include <thread>
#include <utility>

namespace calvora::commands {

namespace {

std::string_view header_of(const bridge::CommandCall& call, std::string_view name) {
  const auto found = call.headers.find(std::string(name));
  if (found == call.headers.end()) return {};
  return update::readable_header_value(found->second);
}

// The hand-off on a thread for blocking work; the worker waits for it. A
// task that throws fails with its description.
Result<void> run_blocking(const UpdateHandoff& handoff, std::vector<std::uint8_t> installer) {
  try {
    auto task = std::async(std::launch::async, handoff, std::move(installer));
    // Rethrows here whatever the hand-off threw on its own thread, which is how the handlers below
    // get to see it.
    return task.get();
  } catch (const std::exception& error) {
    return fail(std::string(kHandoffTaskFailed) + error.what());
  } catch (...) {
    return fail(std::string(kHandoffTaskFailed) + "unknown error");
  }
}

}  // namespace

UpdateInstaller::UpdateInstaller(update::VerificationSettings settings, UpdateHandoff handoff,
                                 platform::ExitRequest& exit, std::chrono::milliseconds exit_delay)
    : settings_(settings), handoff_(std::move(handoff)), exit_(exit), exit_delay_(exit_delay) {}

Result<nlohmann::json> UpdateInstaller::run(bridge::CommandCall call) {
  if (!call.raw_body) return fail(std::string(update::kBinaryTransferRequired));
  const update::UpdateOffer offer{call.body, header_of(call, kVersionHeader), header_of(call, kSignatureHeader)};
  if (auto verified = update::verify_update(offer, settings_); !verified) return fail(verified.error());

  // exchange sets the flag and returns its old value in one step, so of two calls arriving
  // together just one sees false and goes on; a separate load and store could let both through.
  if (update_in_progress_.exchange(true)) return fail(std::string(kUpdateInProgress));
  if (auto handed = run_blocking(handoff_, std::move(call.body)); !handed) {
    update_in_progress_.store(false);
    return fail(handed.error());
  }
  // The page gets its answer before the application closes.
  std::thread([&exit = exit_, delay = exit_delay_] {
    std::this_thread::sleep_for(delay);
    exit.request_exit();
  }).detach();
  return nlohmann::json(nullptr);
}

}  // namespace calvora::commands
