// Visibility of the contract types. The component is built with hidden
// visibility; every type that crosses the boundary between host and component
// (interfaces, the error type) keeps default visibility so that virtual calls,
// RTTI and exceptions agree on both sides.
#pragma once

#define KVX_CONTRACT __attribute__((visibility("default")))
#define KVX_EXPORT extern "C" __attribute__((visibility("default")))
