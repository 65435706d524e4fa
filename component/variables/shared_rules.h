// Rules and action lists that several blocks share. Each is named once here;
// the blocks refer to these names.
#pragma once

#include <array>
#include <string_view>

#include "variables/variable.h"

namespace kvx::var {

// The pulse/frequency output block is fitted (entry 2 of the hardware block
// table).
inline constexpr Rule kPulseFreqOutputFitted = Eq<"HWBLOCKTABLEENTRY2", 68>;

// Custody transfer is switched on ("YES").
inline constexpr Rule kCustodyTransfer = Eq<"SUPERVISIONCUSTODYTRANS", 1>;

// Read only while custody transfer is on; read and write otherwise.
inline constexpr AccessRule kReadOnlyUnderCustodyTransfer = &ReadOnlyWhen<kCustodyTransfer>;

// The access level is exactly "ACCESS SERVICE"; administrator access does not
// count.
inline constexpr Rule kServiceAccessOnly = Eq<"HMISTATELOCKING", 2>;

// Writable at "ACCESS SERVICE" alone, read only at every other level.
inline constexpr AccessRule kWritableAtServiceAccessOnly = &WritableWhen<kServiceAccessOnly>;

// The access level is exactly "ACCESS ADMINISTR".
inline constexpr Rule kAtAdministratorAccess = Eq<"HMISTATELOCKING", 3>;

// Valid at service access: access level "ACCESS SERVICE" or "ACCESS ADMINISTR".
inline constexpr Rule kAtServiceAccess = Any<kServiceAccessOnly, kAtAdministratorAccess>;

// Writable at service access ("ACCESS SERVICE" or "ACCESS ADMINISTR"), read
// only below it.
inline constexpr AccessRule kWritableAtServiceAccess = &WritableWhen<kAtServiceAccess>;

// The post-edit list of a parameter whose change the host must take notice of.
inline constexpr std::array<std::string_view, 1> kGiveUpdateNotice{"give_update_notice"};

// The pulse output is approved for custody transfer and custody transfer is
// on: both values are read, and only both at "YES" hold.
inline constexpr Rule kPulseOutputUnderCustody = All<kCustodyTransfer, Eq<"HMIPULSEOUTPCALIBRATION", 1>>;

// Read only while the approved pulse output is under custody transfer.
inline constexpr AccessRule kReadOnlyUnderApprovedPulseOutput = &ReadOnlyWhen<kPulseOutputUnderCustody>;

// The status output block is fitted (entry 3 of the hardware block table).
inline constexpr Rule kStatusOutputFitted = Eq<"HWBLOCKTABLEENTRY3", 72>;

// The status input block is fitted (entry 4 of the hardware block table).
inline constexpr Rule kStatusInputFitted = Eq<"HWBLOCKTABLEENTRY4", 76>;

}  // namespace kvx::var
