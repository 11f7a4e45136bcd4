// Commands that report the Python interpreters and backend forms this installation has.
#include "runtime/backend_availability.hpp"
#include "runtime/python_detect.hpp"
#include "shell/args.hpp"
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

// None of these handlers hands work to the blocking pool, so each one runs wherever the dispatcher
// puts it.
void register_interpreter_commands(HandlerRegistry& r) {
  r.add("check_backend_availability", [](const Call& c) -> Result<Json> {
    // A missing or non-text venvDir ends the call here with the argument's error, and the
    // availability check never runs.
    ZV_TRY(venv, arg_text(c, "venvDir"));
    return Json(runtime::check_backend_availability(venv));
  });
  r.add("check_python_for_pip", [](const Call&) -> Result<Json> {
    // check_python_for_pip yields a Result, so its error becomes the answer's error; only a
    // success is turned into JSON.
    return to_json_result(runtime::check_python_for_pip());
  });
  r.add("detect_python",
        [](const Call&) -> Result<Json> { return Json(runtime::detect_python()); });
}

}  // namespace zv::shell
