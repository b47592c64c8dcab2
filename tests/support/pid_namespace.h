// Launchers that start a program in a PID namespace of its own, as sandboxed
// launchers (bubblewrap, firejail) start programs: its pid is another number
// there, 1 for the first process, and processes outside are not seen.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

struct PidNamespaceLauncher {
  const char* what;
  std::vector<std::string> words;  // the command, the program's words after it
};

// The launchers that work here, of `unshare --pid` (which needs root) and
// `unshare --user --map-root-user --pid`, which makes a user namespace first
// (as bubblewrap does for a plain user), which a plain user may make where
// the system allows user namespaces. Empty where neither works.
inline std::vector<PidNamespaceLauncher> pidNamespaceLaunchers() {
  const PidNamespaceLauncher kinds[] = {
      {"a PID namespace", {"unshare", "--pid", "--fork", "--mount-proc", "--kill-child"}},
      {"a PID namespace in a user namespace",
       {"unshare", "--user", "--map-root-user", "--pid", "--fork", "--mount-proc", "--kill-child"}},
  };
  std::vector<PidNamespaceLauncher> working;
  for (const PidNamespaceLauncher& k : kinds) {
    std::string command;
    for (const std::string& w : k.words) command += w + " ";
    if (std::system((command + "true >/dev/null 2>&1").c_str()) == 0) working.push_back(k);
  }
  return working;
}
