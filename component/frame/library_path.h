// Where the running component library lives.
#pragma once

#include <string>

namespace kvx {

// The full path of the loaded library file, as the dynamic loader reports it
// for the code of this library (made absolute against the current directory
// if the loader reports a relative name). Empty if the loader cannot tell.
std::string LibraryFilePath();

// The directory of LibraryFilePath(), without a trailing separator ("/" for
// a library in the root directory). Empty if the path is unknown.
std::string LibraryDirectory();

}  // namespace kvx
