// The built program, started as a user starts it.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Whether the process ignores the signal, from the "SigIgn:" mask of its status in /proc.
bool ignores(pid_t pid, int signal) {
  // Returns false when the status file or its SigIgn line cannot be read.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("SigIgn:")) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

} // namespace

TEST(Program, StartedUnderAFileSizeLimitIgnoresTheSignalThatWouldEndIt) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exec keeps an ignored disposition, so the child resets it first. Any ignoring seen later
    // must then come from the program itself.
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // A 1024 byte soft limit: writing past it raises SIGXFSZ, which by default ends the process.
    limit.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(NOCTURO_EXECUTABLE, NOCTURO_EXECUTABLE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool ignored = false;
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Checks every 10 ms for up to 30 s until the program either ends or shows the signal as
  // ignored.
  while (!ignored && !ended && std::chrono::steady_clock::now() < deadline) {
    ended = ::waitpid(child, &status, WNOHANG) == child;
    ignored = !ended && ignores(child, SIGXFSZ);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A program still running is killed and reaped so no child outlives the test.
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  EXPECT_TRUE(ignored);
  EXPECT_FALSE(ended) << "the program ended at its start, status " << status;
}

// The settings file lies beside the executable also when the folder's name is not UTF-8: here
// "łódź" in Latin-2, as an old archive unpacks it.
TEST(Program, ReadsTheSettingsBesideItInAFolderNamedInLatin2) {
  namespace fs = std::filesystem;
  std::string base = (fs::temp_directory_path() / "nocturo-program-XXXXXX").string();
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  // The folder name from the comment above, given as raw bytes.
  const fs::path folder = fs::path(base) / "\xb3\xf3" "d\xbc";
  fs::create_directory(folder);
  fs::copy_file(NOCTURO_EXECUTABLE, folder / "nocturo");
  fs::permissions(folder / "nocturo", fs::perms::owner_all);
  const fs::path settings = folder / "nocturo.ini";
  std::ofstream(settings, std::ios::binary) << "[AAVSOCode]\r\ncode=ABC\r\n\r\n[DATABASE]\r\npath=obserwacje.sqlite\r\n";

  const int events = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(events, 0);
  // The watch is set before the fork so that an open right at the program's start is not missed.
  ASSERT_GE(::inotify_add_watch(events, settings.c_str(), IN_OPEN), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The working directory is the folder's parent, so only a lookup beside the executable finds
    // the settings file.
    if (::chdir(base.c_str()) != 0) ::_exit(127);
    const std::string program = (folder / "nocturo").string();
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pollfd opened{events, POLLIN, 0};
  // poll returns 1 once an open event is queued, or 0 after the 30 s timeout.
  const bool read = ::poll(&opened, 1, 30000) == 1;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(events);
  fs::remove_all(base);
  EXPECT_TRUE(read) << "the program did not open the settings file beside it";
}
