#pragma once
// Glue between decoded arguments and operations.

#include <functional>

#include "core/executor.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::shell {

// A value converts to its JSON form; an operation without a value answers null.
template <class T>
Result<Json> to_json_result(Result<T> r) {
  if (!r) return std::move(r).take_error();
  return Json(std::move(r).value());
}

inline Result<Json> to_json_result(Status r) {
  if (!r) return std::move(r).take_error();
  return Json(nullptr);
}

// Runs an operation's blocking work on the blocking pool and answers its JSON form.
template <class F>
Result<Json> on_blocking_pool(F work) {
  return spawn_blocking_result<Json>(
      [work = std::move(work)]() mutable { return to_json_result(work()); });
}

}  // namespace zv::shell
