/*
 * Returns an owned copy of the segment multitext::Pick selects.
 */
#include "host/core/multitext.h"

namespace kvx::host {

std::string PickLanguage(std::string_view text, std::string_view lang) {
  return std::string(multitext::Pick(text, lang));
}

}  // namespace kvx::host
