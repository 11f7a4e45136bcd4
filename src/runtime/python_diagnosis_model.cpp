// The diagnosis as JSON, both ways.
#include "data/unix_time.hpp"
#include "runtime/python_diagnosis.hpp"

namespace zv::runtime {

namespace {

// An empty optional becomes JSON null rather than a missing key, so every key is always written.
template <class T>
Json or_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// Works on any JSON value. A non-object, a missing key or a non-string value all give none, which
// the callers turn into defaults.
std::optional<std::string> text_at(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Text fields default to an empty string, except status, which defaults to "pass". Evidence
// entries that are not strings are skipped, and an autoFix that is not a boolean leaves false.
PythonContractResult parse_check(const Json& check) {
  PythonContractResult c;
  c.id = text_at(check, "id").value_or("");
  c.title = text_at(check, "title").value_or("");
  c.status = text_at(check, "status").value_or("pass");
  c.code = text_at(check, "code").value_or("");
  if (check.is_object()) {
    if (auto it = check.find("evidence"); it != check.end() && it->is_array()) {
      for (const auto& line : *it) {
        if (line.is_string()) c.evidence.push_back(line.get<std::string>());
      }
    }
    if (auto it = check.find("autoFix"); it != check.end() && it->is_boolean()) {
      c.auto_fix = it->get<bool>();
    }
  }
  c.fix_hint = text_at(check, "fixHint");
  return c;
}

}  // namespace

// Writes the contract list under "contracts", while parse_diagnostics_json reads the backend's
// list from "checks", so a written report does not parse back its contracts.
Json to_json(const PythonDiagnostic& d) {
  Json contracts = Json::array();
  for (const auto& c : d.contracts) {
    contracts.push_back(Json{{"id", c.id},
                             {"title", c.title},
                             {"status", c.status},
                             {"code", c.code},
                             {"evidence", c.evidence},
                             {"autoFix", c.auto_fix},
                             {"fixHint", or_null(c.fix_hint)}});
  }
  return Json{
      {"summary", d.summary},
      {"contracts", std::move(contracts)},
      {"environment", Json{{"platform", d.environment.platform},
                           {"bundledPythonPath", or_null(d.environment.bundled_python_path)},
                           {"zelmorvinVersion", or_null(d.environment.zelmorvin_version)}}},
      {"traceId", d.trace_id},
      {"generatedAt", d.generated_at}};
}

PythonDiagnostic parse_diagnostics_json(const Json& answer) {
  PythonDiagnostic d;
  // A missing summary reads as "healthy". bundledPythonPath is never read, and an environment that
  // is not an object leaves the platform empty and no version.
  d.summary = text_at(answer, "summary").value_or("healthy");
  if (answer.is_object()) {
    if (auto it = answer.find("checks"); it != answer.end() && it->is_array()) {
      for (const auto& check : *it) d.contracts.push_back(parse_check(check));
    }
    if (auto it = answer.find("environment"); it != answer.end()) {
      d.environment.platform = text_at(*it, "platform").value_or("");
      d.environment.zelmorvin_version = text_at(*it, "zelmorvinVersion");
    }
  }
  return d;
}

std::string python_diag_generated_at() {
  return std::to_string(data::unix_seconds());
}

}  // namespace zv::runtime
