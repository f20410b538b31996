// Runs a piece of a test in a forked child, for what must not touch the test
// process itself (giving up root, a file size limit), and hands back the text
// the child produced.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::testing {

// `body` runs in the child and returns its text; none when the fork failed,
// `body` threw or the child ended any other way than returning.
template <typename Body>
std::optional<std::string> text_from_child(Body body) {
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(channel[0]);
    try {
      const std::string text = body();
      const bool sent = write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
      _exit(sent ? 0 : 3);
    } catch (...) {
      _exit(4);
    }
  }
  close(channel[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// The user an unprivileged child runs as: "nobody" when the test runs as root.
inline uid_t unprivileged_uid() { return geteuid() == 0 ? 65534 : geteuid(); }
inline gid_t unprivileged_gid() { return geteuid() == 0 ? 65534 : getegid(); }

// As text_from_child, with `body` run as an ordinary user: a child of root
// first gives up root for unprivileged_uid(), with `groups` as its only
// supplementary groups; any other child keeps its user and groups.
template <typename Body>
std::optional<std::string> text_from_unprivileged_child(Body body, const std::vector<gid_t>& groups = {}) {
  return text_from_child([&] {
    if (geteuid() == 0) {
      if (setgroups(groups.size(), groups.data()) != 0 || setgid(unprivileged_gid()) != 0 ||
          setuid(unprivileged_uid()) != 0) {
        throw std::runtime_error("cannot give up root");
      }
    }
    return body();
  });
}

}  // namespace qv::testing
