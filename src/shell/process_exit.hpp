#pragma once
// How the process should end once the event loop has ended: the exit code, or a relaunch of the
// program (after a self-update). Set by the process plug-in, read by `main`.

namespace zv::shell {

struct ProcessExit {
  int code = 0;
  bool relaunch = false;
};

void set_process_exit(ProcessExit exit);
ProcessExit process_exit();

}  // namespace zv::shell
