// Where the program keeps the files its web processes connect to and load
// (their bus's socket, the shader cache, the GStreamer registry), in each
// way a login session's runtime folder can be set up: its private folder
// there when that is the user's own, and elsewhere, or nothing, when
// another user could have prepared it. Another user's files are never
// used. "Another user" is uid 65534 (nobody), given by chown.
#include "child_process.h"
#include "program_environment.h"
#include "session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace tovmere::test {
namespace {

namespace fs = std::filesystem;

const std::string player = "org.mpris.MediaPlayer2.tovmere";
const std::string playerPath = "/org/mpris/MediaPlayer2";
const std::string rootInterface = "org.mpris.MediaPlayer2";
constexpr unsigned stranger = 65534;

// What a stranger prepared: a folder with a registry and a shader cache.
void prepareAsStranger(const std::string &folder) {
  fs::create_directories(folder + "/mesa");
  std::ofstream(folder + "/gstreamer-registry.bin") << "a stranger's registry";
  for (const std::string &path : {folder, folder + "/mesa", folder + "/gstreamer-registry.bin"})
    ASSERT_EQ(chown(path.c_str(), stranger, stranger), 0);
}

// Every file below a folder with its size and time of change.
std::string snapshot(const std::string &folder) {
  std::string text;
  for (const std::string &file : filesBelow(folder)) {
    struct stat status;
    lstat((folder + "/" + file).c_str(), &status);
    text +=
        file + " " + std::to_string(status.st_size) + " " + std::to_string(status.st_mtime) + "\n";
  }
  return text;
}

struct Arrangement {
  const char *name;
  // Prepares the runtime folder; the program's folder is runtime/tovmere.
  void (*prepare)(const std::string &runtime);
  // The diagnostic line's end when the program falls back; null when it
  // uses its folder.
  const char *why;
  // The folder named in the diagnostic: "runtime" or "tovmere".
  const char *refused;
  bool stranger = false; // another user's files are part of it
};

void PrintTo(const Arrangement &arrangement, std::ostream *out) { *out << arrangement.name; }

const Arrangement arrangements[] = {
    {"private", [](const std::string &) {}, nullptr, nullptr},
    {"shared_runtime_folder",
     [](const std::string &runtime) { fs::permissions(runtime, fs::perms(01777)); },
     "other users may use it (mode 1777)", "runtime"},
    {"another_users_tovmere",
     [](const std::string &runtime) {
       prepareAsStranger(runtime + "/tovmere");
       fs::permissions(runtime + "/tovmere", fs::perms(0700));
     },
     "it belongs to another user (uid 65534)", "tovmere", true},
    {"tovmere_open_to_all",
     [](const std::string &runtime) {
       fs::create_directory(runtime + "/tovmere");
       fs::permissions(runtime + "/tovmere", fs::perms(0777));
     },
     "other users may use it (mode 0777)", "tovmere"},
    {"tovmere_a_link",
     [](const std::string &runtime) {
       prepareAsStranger(runtime + "/strangers");
       fs::create_directory_symlink(runtime + "/strangers", runtime + "/tovmere");
     },
     "it is a symbolic link", "tovmere", true},
    {"stale_socket",
     [](const std::string &runtime) {
       fs::create_directory(runtime + "/tovmere");
       fs::permissions(runtime + "/tovmere", fs::perms(0700));
       ASSERT_TRUE(leaveStaleSocket(runtime + "/tovmere/bus-0123456789abcdef"));
       ASSERT_TRUE(leaveStaleSocket(runtime + "/tovmere/dbus-Xy12Zw34"));
     },
     nullptr, nullptr},
};

class PrivateFolder : public testing::TestWithParam<Arrangement> {};

TEST_P(PrivateFolder, IsUsedOnlyWhereNoOtherUserCouldHavePreparedIt) {
  const Arrangement &arrangement = GetParam();
  if (arrangement.stranger && geteuid() != 0)
    GTEST_SKIP() << "giving files to another user needs root";
  const std::string runtime = makeTemporaryFolder("tovmere-runtime-case-");
  const std::string own = runtime + "/tovmere";
  arrangement.prepare(runtime);
  const std::string before = snapshot(runtime);

  SessionBus bus;
  ASSERT_TRUE(bus.started());
  ProgramOnBus program(bus, std::string("folder-") + arrangement.name,
                       {{"XDG_RUNTIME_DIR", runtime}});
  ASSERT_TRUE(program.appears()) << program.errors();
  const std::map<std::string, std::string> web = webProcessEnvironment(program.process());
  ASSERT_FALSE(web.empty()) << "no web process";
  const auto variable = [&](const char *name) {
    const auto found = web.find(name);
    return found == web.end() ? std::string("(unset)") : found->second;
  };
  const std::string cache = program.home() + "/.cache/tovmere";
  const std::string address = variable("DBUS_SESSION_BUS_ADDRESS");
  const std::string socketPath = address.substr(std::strlen("unix:path="));

  if (!arrangement.why) {
    EXPECT_EQ(address.rfind("unix:path=" + own + "/bus-", 0), 0u) << address;
    EXPECT_TRUE(fs::is_socket(socketPath)) << socketPath;
    EXPECT_EQ(variable("MESA_SHADER_CACHE_DIR"), own + "/mesa");
    EXPECT_EQ(variable("GST_REGISTRY_1_0"), own + "/gstreamer-registry.bin");
    EXPECT_EQ(program.errors().find("is not used"), std::string::npos) << program.errors();
    for (const std::string &file : filesBelow(own))
      EXPECT_EQ(file.rfind("dbus-", 0), std::string::npos) << "a stale socket stayed: " << file;
    EXPECT_EQ(occurrences(snapshot(own), "bus-"), 1u) << snapshot(own);
  } else {
    EXPECT_EQ(address, "unix:path=/dev/null");
    EXPECT_EQ(variable("MESA_SHADER_CACHE_DISABLE"), "true");
    EXPECT_EQ(variable("MESA_SHADER_CACHE_DIR"), "(unset)");
    EXPECT_EQ(variable("GST_REGISTRY_1_0"), cache + "/gstreamer-registry.bin");
    const std::string refused = arrangement.refused == std::string("runtime") ? runtime : own;
    EXPECT_EQ(
        occurrences(program.errors(), "tovmere: " + refused + " is not used: " + arrangement.why),
        1u)
        << program.errors();
    // Nothing of the program's there, and nothing of the stranger's touched.
    EXPECT_EQ(snapshot(runtime), before);
  }

  EXPECT_TRUE(bus.call(player, playerPath, rootInterface, "Quit"));
  EXPECT_EQ(program.process().waitForExit(exitWait), 0) << program.errors();
  if (!arrangement.why)
    EXPECT_FALSE(fs::exists(socketPath)) << "the socket stayed after the program ended";
  fs::remove_all(runtime);
}

INSTANTIATE_TEST_SUITE_P(RuntimeFolders, PrivateFolder, testing::ValuesIn(arrangements),
                         [](const testing::TestParamInfo<Arrangement> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace tovmere::test
