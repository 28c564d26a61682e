// Argon2id hashes per second with the sign-in parameters, on as many
// threads as the server hashes with: the ceiling the sign-in rate is measured
// against. Prints one line: "argon2id_hashes_per_second N".
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "backend/auth/password.h"

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 2;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
  const auto hash = calvora::auth::hash_password("correct horse battery");
  std::atomic<long> done{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      while (!stop) {
        calvora::auth::verify_password(hash, "correct horse battery");
        ++done;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& worker : workers) worker.join();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("argon2id_hashes_per_second %.2f\n", static_cast<double>(done) / elapsed);
}
