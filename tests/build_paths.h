// The paths of this build that the tests, the benchmarks and the fuzz
// targets open: the component library, ddhost and the source folder. They
// are defined once, in a file generated into the build folder (the target
// kvx_build_paths), and this header is included into every file of those
// targets by the compiler (-include), so a file's compile command is the
// same in every clone and a compiler cache serves it to the next one.
#pragma once

extern "C" const char kvx_build_component_path[];
extern "C" const char kvx_build_ddhost_path[];
extern "C" const char kvx_build_source_dir[];

#define KVX_COMPONENT_PATH kvx_build_component_path
#define KVX_DDHOST_PATH kvx_build_ddhost_path
#define KVX_SOURCE_DIR kvx_build_source_dir
