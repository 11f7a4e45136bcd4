#pragma once
// After a relaunch (exec of the updated program in the same process) the helper processes of the
// previous program are still this process's children; they end on their own once their
// connections close, and must be reaped then so that no zombies stay behind.

namespace zv::platform {

// Reaps, through the GLib main loop, every child that exists before this program started one of
// its own. Call at the start of `main`.
void reap_inherited_children();

}  // namespace zv::platform
