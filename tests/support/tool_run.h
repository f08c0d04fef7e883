// Running the built scenac binary from a test: in the current (test)
// folder, with given standard input, its exit status and both outputs kept.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef SCENAC_TOOL_PATH
#error "SCENAC_TOOL_PATH names the tool binary under test"
#endif

struct ToolResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

inline std::string SlurpFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Starts the tool; its standard input is the file in (or nothing), its
// outputs go to tag.stdout and tag.stderr. Returns the child's pid.
inline pid_t StartTool(std::vector<std::string> args, const std::string &tag = "tool",
                       const std::string &in = "/dev/null") {
  args.insert(args.begin(), SCENAC_TOOL_PATH);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int i = open(in.c_str(), O_RDONLY), o = open((tag + ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
        e = open((tag + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

inline ToolResult FinishTool(pid_t pid, const std::string &tag = "tool") {
  ToolResult r;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = SlurpFile(tag + ".stdout");
  r.err = SlurpFile(tag + ".stderr");
  return r;
}

// Runs the tool to its end with input as its standard input.
inline ToolResult RunTool(const std::vector<std::string> &args, const std::string &input = "") {
  {
    std::ofstream f("tool.stdin", std::ios::binary);
    f << input;
  }
  return FinishTool(StartTool(args, "tool", "tool.stdin"));
}
