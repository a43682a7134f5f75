// The built program, started as a user starts it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Whether the process ignores the signal, from the "SigIgn:" mask of its status in /proc.
bool ignores(pid_t pid, int signal) {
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
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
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
  while (!ignored && !ended && std::chrono::steady_clock::now() < deadline) {
    ended = ::waitpid(child, &status, WNOHANG) == child;
    ignored = !ended && ignores(child, SIGXFSZ);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  EXPECT_TRUE(ignored);
  EXPECT_FALSE(ended) << "the program ended at its start, status " << status;
}
