/*
 * Checks the paths the system layer reports (this program, the temporary folder, system programs)
 * and the writing of new files, against the real Windows file system. The temporary folder test
 * redirects TMP for the whole process, so TmpVariable puts the old value back even when an
 * assertion ends the test early.
 */
#include "shell/platform/windows/system_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/foundation/new_file.h"
#include "shell/platform/windows/process.h"
#include "tests/windows/windows_fixtures.h"

namespace calvora::platform::windows {
namespace {

using calvora::testing::read_file;
using calvora::testing::WindowsTemporaryFolder;

TEST(SystemPathsTest, TheExecutablePathIsThisTestProgram) {
  const auto path = executable_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(path.value().is_absolute());
  EXPECT_EQ(path.value().filename(), L"shell_windows_tests.exe");
  EXPECT_TRUE(std::filesystem::is_regular_file(path.value()));
}

// Restores TMP when the test ends.
class TmpVariable {
 public:
  // 32,768 characters is the most a variable can hold, so the value always fits. The returned
  // length leaves out the final null and is 0 when TMP is not set, which keeps saved_ empty.
  TmpVariable() {
    wchar_t buffer[32'768];
    const DWORD length = GetEnvironmentVariableW(L"TMP", buffer, 32'768);
    if (length > 0) saved_ = std::wstring(buffer, length);
  }
  // A null value deletes the variable, so a TMP that was not set before is not set afterwards.
  ~TmpVariable() { SetEnvironmentVariableW(L"TMP", saved_ ? saved_->c_str() : nullptr); }
  void set(const std::wstring& value) { SetEnvironmentVariableW(L"TMP", value.c_str()); }

 private:
  std::optional<std::wstring> saved_;
};

TEST(SystemPathsTest, TheTemporaryFolderIsTheOneTheSystemReportsWithoutTheFinalSeparator) {
  WindowsTemporaryFolder folder;  // its path has a space and non-ASCII letters
  TmpVariable tmp;
  // The separator is added here so that the comparison below shows it being taken off.
  tmp.set(folder.path().native() + L"\\");
  const auto reported = temporary_folder();
  ASSERT_TRUE(reported) << reported.error();
  EXPECT_EQ(reported.value(), folder.path());
  EXPECT_TRUE(std::filesystem::is_directory(reported.value()));
}

TEST(SystemPathsTest, SystemProgramsAreNamedByTheirFullPathInTheSystemFolder) {
  const auto rundll32 = system_program(L"rundll32.exe");
  ASSERT_TRUE(rundll32) << rundll32.error();
  EXPECT_TRUE(rundll32.value().is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(rundll32.value()));
}

TEST(NewFileTest, WritesUnicodePathsAndNeverOverwrites) {
  WindowsTemporaryFolder folder;
  const auto path = folder.path() / L"facture \u00e9t\u00e9 \u20ac.pdf";
  ASSERT_TRUE(write_new_file(path, std::string_view("first")));
  EXPECT_EQ(read_file(path), "first");
  // The second write has to fail and also leave the first content whole, which the read below
  // confirms.
  const auto again = write_new_file(path, std::string_view("second"));
  EXPECT_FALSE(again);
  EXPECT_FALSE(again.error().empty());
  EXPECT_EQ(read_file(path), "first");
  // The parent folder does not exist, and write_new_file is expected to fail rather than create
  // it.
  EXPECT_FALSE(write_new_file(folder.path() / L"missing" / L"x.bin", std::string_view("x")));
}

}  // namespace
}  // namespace calvora::platform::windows
