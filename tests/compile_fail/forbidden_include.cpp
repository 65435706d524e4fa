// Must not compile: a layer that includes a layer it may not use. The build
// compiles this file once for each layer of the table in
// tests/CMakeLists.txt, with that layer's include roots and no others:
// KVX_ALLOWED names a header the layer may include, which must be found;
// KVX_FORBIDDEN one it may not, where the compiler must stop.
#include KVX_ALLOWED
#include KVX_FORBIDDEN
