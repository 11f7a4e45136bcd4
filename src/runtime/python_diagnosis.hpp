#pragma once
// Health of the local backend and its runtime as a list of named checks ("contracts"): the
// backend's own diagnosis when it answers, else a local fallback from the heartbeat, a port
// probe and the presence of the shipped server.

#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::runtime {

struct PythonContractResult {
  std::string id;
  std::string title;
  std::string status = "pass";
  std::string code;
  std::vector<std::string> evidence;
  bool auto_fix = false;
  std::optional<std::string> fix_hint;
};

struct PythonEnvironmentSnapshot {
  std::string platform;
  std::optional<std::string> bundled_python_path;
  std::optional<std::string> zelmorvin_version;
};

struct PythonDiagnostic {
  std::string summary;
  std::vector<PythonContractResult> contracts;
  PythonEnvironmentSnapshot environment;
  std::string trace_id;
  std::string generated_at;
};

Json to_json(const PythonDiagnostic& diagnostic);

// The backend's answer mapped field by field; a key of the wrong type counts as missing.
// `trace_id` and `generated_at` are left empty.
PythonDiagnostic parse_diagnostics_json(const Json& answer);

// Unix seconds now, as decimal digits.
std::string python_diag_generated_at();

// Diagnoses the current workspace's backend; never fails.
PythonDiagnostic diagnose_python_env();

// Runs the diagnosis and writes it to <root>/runtime/reports/python-diagnostic-<trace>.json;
// answers the file's path.
Result<std::string> export_python_diagnostic_report();

}  // namespace zv::runtime
