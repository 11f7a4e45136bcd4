#pragma once
// The process-wide panic hook: an uncaught exception or a fatal signal on any thread prints
// "PANIC: {}" on standard error and records it in the crash log before the process ends the
// usual way (abort, or the signal's default action).

namespace zv::shell {

void install_panic_hook();

}  // namespace zv::shell
