// Process entry. The desktop layer takes over here once it exists.
#include <iostream>

#include "data/root_info.hpp"

int main() {
  std::cout << zv::data::get_platform_info().dump(2) << "\n";
  return 0;
}
