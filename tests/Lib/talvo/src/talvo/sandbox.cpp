/*
 * Gives each test program one scratch directory: a global test environment creates it under TMPDIR
 * (or /tmp) before any test, points TMPDIR at its tmp subdirectory and the module file name at
 * game.exe inside it, and deletes it after the last test. The helpers read and write files there,
 * and MainLogTail reads what game.log gained since the tail was built.
 */
#include "sandbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/test_api.h"
#include "support/scoped_env.h"

namespace fs = std::filesystem;

namespace talvo_test {
namespace {

std::string g_sandbox;

class Sandbox : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp fills in the six X's in place; an empty TMPDIR counts as unset.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/talvo-core-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    g_sandbox = pattern;
    fs::create_directory(g_sandbox + "/tmp");
    tmpdir_ = std::make_unique<ScopedEnv>("TMPDIR", g_sandbox + "/tmp");
    plat::test::setModuleFileName((g_sandbox + "/game.exe").c_str());
  }
  void TearDown() override {
    tmpdir_.reset();
    std::error_code ignored;
    fs::remove_all(g_sandbox, ignored);
  }

 private:
  std::unique_ptr<ScopedEnv> tmpdir_;
};

// Registration runs while static objects are built, so the environment is in place before the
// tests run; gtest owns the Sandbox.
[[maybe_unused]] const bool g_registered = [] {
  ::testing::AddGlobalTestEnvironment(new Sandbox);
  return true;
}();

}  // namespace

const std::string& sandbox() { return g_sandbox; }

std::string fresh_dir() {
  std::string pattern = g_sandbox + "/t-XXXXXX";
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp in " << g_sandbox;
  return pattern;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string main_log_path() { return g_sandbox + "/game.log"; }

// A missing log reads as empty, so start_ is then 0.
MainLogTail::MainLogTail() : start_(read_file(main_log_path()).size()) {}

std::string MainLogTail::text() const {
  std::string all = read_file(main_log_path());
  // A log now shorter than start_ gives empty text.
  return all.size() > start_ ? all.substr(start_) : std::string();
}

std::vector<std::string> MainLogTail::lines() const {
  std::vector<std::string> out;
  std::string all = text();
  size_t pos = 0;
  // Splits on CRLF: "a\r\nb" gives "a" and "b", while "a\r\n" gives only "a".
  for (size_t end; (end = all.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
    out.push_back(all.substr(pos, end - pos));
  }
  if (pos < all.size()) out.push_back(all.substr(pos));
  return out;
}

}  // namespace talvo_test
