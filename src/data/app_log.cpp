/*
 * Appends one timestamped record per call to the autostart log in the logs folder under the root.
 */
#include "data/app_log.hpp"

#include <string>

#include "data/file_io.hpp"
#include "data/masking/masking.hpp"
#include "data/owned_places.hpp"
#include "data/real_dirs.hpp"
#include "data/unix_time.hpp"

namespace zv::data {

void log_to_file(std::string_view message) {
  auto dir = real_dir_under_root(kLogsDirName);
  // Without a logs folder the record is dropped and nothing is reported.
  if (!dir) return;
  std::string record = "[" + log_timestamp() + "] " + log_line(message) + "\n";
  (void)append_file(*dir / kAutostartLogName, record);
}

}  // namespace zv::data
