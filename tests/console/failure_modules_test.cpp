// The module table of the failure address against the source tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "console/failure.h"

namespace console {
namespace {

const std::filesystem::path kSourceDir = PELMO_SOURCE_DIR;

// Whether the file raises a failure placed in itself: a call of Fail or
// FailFileOperation that takes the default place, not one handed on.
bool RaisesFailure(const std::filesystem::path& file) {
  static const std::regex call(R"((^|[^A-Za-z_])(Fail|FailFileOperation)\()");
  static const std::regex definition(R"(void (Fail|FailFileOperation)\()");
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, call) && !std::regex_search(line, definition) &&
        line.find("where)") == std::string::npos)
      return true;
  }
  return false;
}

std::set<std::string> RaisingSources() {
  std::set<std::string> raising;
  for (const char* folder : {"app", "calendar", "commands", "console", "platform", "store"}) {
    for (const auto& entry : std::filesystem::directory_iterator(kSourceDir / folder)) {
      if (entry.path().extension() == ".cpp" && RaisesFailure(entry.path()))
        raising.insert(std::string(folder) + "/" + entry.path().filename().string());
    }
  }
  return raising;
}

TEST(FailureModulesTest, ListExactlyTheSourcesThatRaiseFailures) {
  const std::set<std::string> raising = RaisingSources();
  ASSERT_FALSE(raising.empty()) << "no sources found in " << kSourceDir;
  std::set<std::string> listed;
  std::set<unsigned> numbers;
  for (const Module& module : kModules) {
    listed.insert(std::string(module.path));
    EXPECT_TRUE(numbers.insert(module.number).second) << module.path << " shares its number";
  }
  EXPECT_EQ(listed, raising);
}

}  // namespace
}  // namespace console
