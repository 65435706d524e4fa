// The page of `ddhost web` (the folder web/), built into the program: the
// generated source web_files.cpp holds each file's bytes.
#pragma once

#include <cstddef>

namespace kvx::ddhost::web_files {

struct EmbeddedFile {
  const char* path;  // "/index.html", ...
  const unsigned char* data;
  std::size_t size;
};

// Ends with an entry whose path is null.
extern const EmbeddedFile kEmbeddedFiles[];

}  // namespace kvx::ddhost::web_files
