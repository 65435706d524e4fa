// The reference host's records: one concrete class per record of the host
// contract. Each keeps what the component writes (attributes never written
// stay empty optionals, so that a reader can tell "never written" from any
// value), answers what the component reads, and notes every call in the
// session's journal. The host reads the kept state through state(), which
// is not journaled.
//
// The records live by idea in the files this header includes; other code
// includes this one.
#pragma once

#include "host/core/collection_records.h"
#include "host/core/command_records.h"
#include "host/core/item_records.h"
#include "host/core/method_locals.h"
#include "host/core/record_base.h"
#include "host/core/type_records.h"
