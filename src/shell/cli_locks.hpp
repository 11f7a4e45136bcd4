#pragma once
// The locks the command-line registration takes turns on: one of the data root for its wrappers
// and cli.json, and one of the user's for the shell profiles that every data root shares.

#include <chrono>
#include <filesystem>

#include "core/result.hpp"
#include "data/file_lock.hpp"

namespace zv::shell {

// The lock every registration and unregistration holds on the data root `root`, from before it
// reads cli.json until it is done, so that the wrappers, the record and the profiles change
// together; waited for at most `wait`.
Result<data::FileLock> lock_cli_work(const std::filesystem::path& root,
                                     std::chrono::milliseconds wait = data::kLockWait);

// The lock every change of the shell profiles in `home` holds, from before they are read until
// they are written. It lives in the home's cache folder (`.cache/zelmorvin-velsario`), found
// from the home alone: every process that edits these profiles, whatever its data root or
// environment, locks the same file, and no process with another home waits for it.
Result<data::FileLock> lock_shell_profiles(const std::filesystem::path& home,
                                           std::chrono::milliseconds wait = data::kLockWait);

}  // namespace zv::shell
