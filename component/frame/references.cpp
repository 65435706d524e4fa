// Stops the build at the first reference by name that does not resolve.
#include "frame/references.h"

namespace kvx::frame {

static_assert(Resolved<FirstDangling(kVariables)>());
static_assert(Resolved<FirstDangling(kMenus)>());
static_assert(Resolved<FirstDangling(kCommands)>());
static_assert(Resolved<FirstDangling(kArrays)>());
static_assert(Resolved<FirstDangling(kCollections)>());
static_assert(Resolved<FirstDangling(kRelations)>());

}  // namespace kvx::frame
