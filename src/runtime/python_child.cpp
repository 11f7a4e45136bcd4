/*
 * Builds a Python child's spawn options: the interpreter path, then the caller's arguments moved
 * in after it.
 */
#include "runtime/python_child.hpp"

namespace zv::runtime {

SpawnOptions python_command(const ResolvedPython& python, std::vector<std::string> args,
                            PythonIo io) {
  SpawnOptions o;
  o.argv.push_back(python.python.string());
  o.argv.insert(o.argv.end(), std::make_move_iterator(args.begin()),
                std::make_move_iterator(args.end()));
  // Stripping comes before the sets below because it also removes PYTHONPATH; in the other order
  // the runtime's own PYTHONPATH would be lost.
  strip_harmful_python_env(o);
  if (io == PythonIo::Utf8) {
    o.set_env("PYTHONUTF8", "1");
    o.set_env("PYTHONIOENCODING", "utf-8");
  }
  if (python.pythonpath) o.set_env("PYTHONPATH", *python.pythonpath);
  return o;
}

}  // namespace zv::runtime
