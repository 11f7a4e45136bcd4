// The diagnosis written as a report file under the data root.
#include <filesystem>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/paths.hpp"
#include "data/real_dirs.hpp"
#include "runtime/python_diagnosis.hpp"

namespace zv::runtime {

Result<std::string> export_python_diagnostic_report() {
  PythonDiagnostic diagnostic = diagnose_python_env();
  // Real folders all the way: a link planted at runtime or runtime/reports is refused, so the
  // report never lands where the link points.
  auto dir = data::real_dir_under_root("runtime/reports");
  if (!dir) return fail("创建报告目录失败: " + dir.error());
  auto file = *dir / ("python-diagnostic-" + diagnostic.trace_id + ".json");
  std::string text;
  try {
    text = to_json(diagnostic).dump(2);
  } catch (const std::exception& e) {
    return fail(std::string("序列化报告失败: ") + e.what());
  }
  if (auto written = data::write_file_atomic(file, text); !written) {
    return fail("写入报告失败: " + written.error());
  }
  return path_text(file);
}

}  // namespace zv::runtime
