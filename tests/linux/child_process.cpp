#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace tovmere::test {

ChildProcess::ChildProcess(const std::vector<std::string> &arguments,
                           const std::map<std::string, std::string> &changes,
                           const std::string &stderrPath) {
  std::map<std::string, std::string> environment;
  for (char **entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const size_t equals = text.find('=');
    if (equals != std::string::npos)
      environment[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto &[name, value] : changes) {
    if (value.empty())
      environment.erase(name);
    else
      environment[name] = value;
  }
  std::vector<std::string> entries;
  for (const auto &[name, value] : environment)
    entries.push_back(name + "=" + value);
  std::vector<char *> envp, argv;
  for (auto &entry : entries)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = arguments;
  for (auto &argument : args)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (status_ || pid_ <= 0)
    return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

namespace {

std::string firstLine(const std::string &path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// The parent and the state of a process, from /proc/<pid>/stat; its name
// field may hold spaces and brackets, so fields are counted from its closing
// bracket.
struct ProcessStat {
  pid_t parent = -1;
  std::string state;
};

ProcessStat statOf(const std::string &pid) {
  const std::string stat = firstLine("/proc/" + pid + "/stat");
  const size_t end = stat.rfind(')');
  ProcessStat result;
  if (end != std::string::npos) {
    std::istringstream fields(stat.substr(end + 2));
    fields >> result.state >> result.parent;
  }
  return result;
}

} // namespace

std::vector<pid_t> descendantProcesses(pid_t ancestor, const std::string &name) {
  // Ended processes that their parent has not yet reaped (zombies) are
  // left out.
  std::map<pid_t, std::vector<std::string>> children;
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const ProcessStat stat = statOf(pid);
    if (stat.state != "Z")
      children[stat.parent].push_back(pid);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> pending{ancestor};
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    for (const std::string &pid : children[parent]) {
      pending.push_back(std::stoi(pid));
      if (firstLine("/proc/" + pid + "/comm") == name)
        found.push_back(std::stoi(pid));
    }
  }
  return found;
}

std::optional<char> processState(pid_t pid) {
  const std::string state = statOf(std::to_string(pid)).state;
  return state.empty() ? std::nullopt : std::optional(state[0]);
}

std::vector<std::string> descendantThreadNames(pid_t ancestor, const std::string &name) {
  std::vector<std::string> threads;
  for (const pid_t pid : descendantProcesses(ancestor, name)) {
    std::error_code ended;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &task : std::filesystem::directory_iterator(tasks, ended))
      threads.push_back(firstLine(task.path().string() + "/comm"));
  }
  return threads;
}

std::string readFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string makeTemporaryFolder(const std::string &prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!mkdtemp(pattern.data()))
    return {};
  return pattern;
}

std::vector<std::string> filesBelow(const std::string &folder) {
  std::vector<std::string> found;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    found.push_back(std::filesystem::relative(entry.path(), folder).string());
  return found;
}

} // namespace tovmere::test
