// The product download link: which installer is current, and that the link
// passes the shell's own open_external checks and verifies for one hour only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backend/storage/file_bucket_store.h"
#include "backend/app/service_declarations.h"
#include "backend/db/migrations.h"
#include "backend/db/sqlite_database.h"
#include "backend/db/timestamps.h"
#include "backend/realtime/change_bus.h"
#include "backend/sales/download.h"
#include "page_policy/download_link.h"

namespace calvora::sales {
namespace {

// Accounts read their table when built, so the schema comes first.
std::unique_ptr<db::Database> migrated(std::unique_ptr<db::Database> database) {
  db::apply_migrations(*database, app::service_schema().migrations());
  return database;
}

namespace fs = std::filesystem;

// The same address builds the link and gives the prefix it is checked against, so the two cannot
// drift apart.
constexpr const char* kSite = "http://127.0.0.1:54321";

// A version is read as a list of numbers, which lets 2.10 rank above 2.9; compared as text it
// would rank below. A name without a dotted run of digits gives an empty list.
TEST(ProductDownload, VersionsReadFromTheName) {
  using V = std::vector<std::int64_t>;
  EXPECT_EQ(installer_version("Calvora-Setup-2.10.3.exe"), (V{2, 10, 3}));
  EXPECT_EQ(installer_version("Calvora 3.1 setup.exe"), (V{3, 1}));
  EXPECT_EQ(installer_version("Calvora-x64-2.4.0.exe"), (V{2, 4, 0})) << "a lone number is not a version";
  EXPECT_EQ(installer_version("calvora.exe"), V{});
  EXPECT_EQ(installer_version("2.0-Calvora-2.1.1.exe"), (V{2, 1, 1})) << "the last dotted run wins";
}

TEST(ProductDownload, CurrentInstallerIsTheHighestVersion) {
  struct Case {
    std::vector<std::string> names;
    std::optional<std::string> current;
  };
  // In the first case with files 2.10.0 beats 2.9.5 by number, and the .txt file does not count. A
  // name with a version beats one without, and between two names without a version the later in
  // the alphabet wins. The extension may be in capitals.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"Calvora-Setup-2.9.5.exe", "Calvora-Setup-2.10.0.exe", "Calvora-Setup-2.10.0-beta.txt"},
       "Calvora-Setup-2.10.0.exe"},
      {{"Calvora-Setup-1.0.0.exe", "calvora.exe"}, "Calvora-Setup-1.0.0.exe"},
      {{"a.exe", "b.exe"}, "b.exe"},
      {{"Calvora-Setup-1.2.0.EXE"}, "Calvora-Setup-1.2.0.EXE"},
      // Never offered: temporary uploads, other files, names the link form cannot carry.
      {{".upload-3f2a.exe", "readme.txt", "Calvora..9.9.9.exe", "Calvora%2f9.exe", "Calvora\"9.9.exe",
        "Calvora 9.9\t.exe", "Calvora(9.9).exe", ".exe"},
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(current_installer(c.names), c.current) << ::testing::PrintToString(c.names);
}

class ProductDownloadLinkTest : public ::testing::Test {
 protected:
  // The folder is emptied and created inside the database's initializer because it must exist
  // before the file is opened, and the members declared after it need the migrated tables. The
  // reseller settings keep their defaults, as a download link needs no catalogue.
  ProductDownloadLinkTest()
      : folder_(fs::temp_directory_path() / ("product-download-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        database_(migrated((fs::remove_all(folder_), fs::create_directories(folder_ / "outbox"),
                            db::open_sqlite(folder_ / "db.sqlite3")))),
        outbox_(*database_, folder_ / "outbox", "calvora@example.com"),
        accounts_(*database_),
        recovery_(*database_, outbox_, "http://127.0.0.1:54321", auth::RecoveryLimits{}),
        buckets_(folder_ / "storage"),
        links_("a-signing-secret-of-enough-length-000000"),
        context_({*database_, outbox_, changes_, accounts_, recovery_, buckets_, links_,
                   registry::make_company_registry(*database_, [](const char*) { return std::optional<std::string>(); })},
                 {reseller::ResellerSettings{}, kSite, nullptr}) {}
  ~ProductDownloadLinkTest() override { fs::remove_all(folder_); }

  // Stores through the bucket store, under the path where the link code looks. The name is
  // appended directly, so the folder constant has to end with its slash.
  void publish(const std::string& name) {
    buckets_.put(storage::kPrivateBucket, std::string(kInstallerFolder) + name, "MZ installer " + name);
  }

  fs::path folder_;
  std::unique_ptr<db::Database> database_;
  mail::Outbox outbox_;
  realtime::InProcessChangeBus changes_;
  auth::AccountStore accounts_;
  auth::RecoveryDesk recovery_;
  storage::FileBucketStore buckets_;
  storage::SignedLinks links_;
  reseller::ResellerContext context_;
};

// No installer is an ordinary state, answered with an empty result and not with an exception.
TEST_F(ProductDownloadLinkTest, NoInstallerNoLink) { EXPECT_EQ(product_download_link(context_), std::nullopt); }

TEST_F(ProductDownloadLinkTest, LinkPassesTheShellChecksAndVerifiesForAnHour) {
  publish("Calvora-Setup-2.4.1.exe");
  // This is the higher version, and the spaces in its name must appear as %20 in the link.
  publish("Calvora Setup 2.10.0.exe");
  const auto link = product_download_link(context_);
  ASSERT_TRUE(link);
  EXPECT_TRUE(page_policy::check_link(*link, page_policy::allowed_link_prefix(kSite))) << *link;
  EXPECT_TRUE(link->starts_with(std::string(kSite) +
                                "/storage/v1/object/sign/calvora/update%20new%20calvora/Calvora%20Setup%202.10.0.exe"
                                "?token="))
      << *link;

  // Seven is the length of "?token="; the token is everything after it.
  const auto token = link->substr(link->find("?token=") + 7);
  const auto object = std::string(kInstallerFolder) + "Calvora Setup 2.10.0.exe";
  // Read after the link was made, so the link expires no later than now plus its lifetime. Five
  // seconds past that is certainly too late, and five seconds before it leaves room for the time
  // the test itself takes.
  const auto now = db::now_unix_seconds();
  EXPECT_TRUE(links_.verify(token, storage::kPrivateBucket, object, now));
  EXPECT_TRUE(links_.verify(token, storage::kPrivateBucket, object, now + kDownloadLinkSeconds - 5));
  EXPECT_FALSE(links_.verify(token, storage::kPrivateBucket, object, now + kDownloadLinkSeconds + 5));
  // The other file exists too, but the token was signed for a different object name.
  EXPECT_FALSE(links_.verify(token, storage::kPrivateBucket, std::string(kInstallerFolder) + "Calvora-Setup-2.4.1.exe",
                             now))
      << "a link names one file";
}

TEST_F(ProductDownloadLinkTest, HiddenAndLinkedFilesAreNotOffered) {
  publish("Calvora-Setup-1.0.0.exe");
  // The files below are written straight to disk, past the bucket store. The folder already exists
  // because publish() has just stored a file in it.
  const auto installer_dir = folder_ / "storage" / "calvora" / "update new calvora";
  std::ofstream(installer_dir / ".upload-0123.exe") << "half an upload";
  std::ofstream(folder_ / "outside.exe") << "not in the bucket";
  // The link and the directory carry higher versions, 9.0.0 and 8.0.0, than the real file. Either
  // would be chosen if it counted as an installer.
  fs::create_symlink(folder_ / "outside.exe", installer_dir / "Calvora-Setup-9.0.0.exe");
  fs::create_directories(installer_dir / "Calvora-Setup-8.0.0.exe");
  const auto link = product_download_link(context_);
  ASSERT_TRUE(link);
  // Only the regular, visible file is left, although its version is the lowest.
  EXPECT_NE(link->find("Calvora-Setup-1.0.0.exe"), std::string::npos) << *link;
}

TEST_F(ProductDownloadLinkTest, ASiteUrlTheShellWouldRefuseIsAnError) {
  publish("Calvora-Setup-1.0.0.exe");
  // An installer is there, so the "/../" in the site address is the only reason to fail. That
  // throws, which keeps a bad setting apart from the empty result for no installer.
  context_.site_url = "http://127.0.0.1:54321/a/../b";
  EXPECT_THROW(product_download_link(context_), std::runtime_error);
}

}  // namespace
}  // namespace calvora::sales
