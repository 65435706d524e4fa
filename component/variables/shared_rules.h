// Rules and action lists that several blocks share. Each is named once here;
// the blocks refer to these names.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "variables/variable.h"

namespace kvx::var {

// The codes the hardware block table holds for the optional blocks that are
// fitted: the pulse/frequency output (entry 2), the status output (entry 3)
// and the status input (entry 4).
inline constexpr std::int32_t kPulseFreqOutputBlock = 68;
inline constexpr std::int32_t kStatusOutputBlock = 72;
inline constexpr std::int32_t kStatusInputBlock = 76;

// The pulse/frequency output block is fitted.
inline constexpr Rule kPulseFreqOutputFitted = Eq<"HWBLOCKTABLEENTRY2", kPulseFreqOutputBlock>;

// Custody transfer is switched on ("YES").
inline constexpr Rule kCustodyTransfer = Eq<"SUPERVISIONCUSTODYTRANS", 1>;

// Read only while custody transfer is on; read and write otherwise.
inline constexpr AccessRule kReadOnlyUnderCustodyTransfer = ReadOnlyWhen<kCustodyTransfer>;

// The access level is exactly "ACCESS SERVICE"; administrator access does not
// count.
inline constexpr Rule kServiceAccessOnly = Eq<"HMISTATELOCKING", 2>;

// Writable at "ACCESS SERVICE" alone, read only at every other level.
inline constexpr AccessRule kWritableAtServiceAccessOnly = WritableWhen<kServiceAccessOnly>;

// The access level is exactly "ACCESS ADMINISTR".
inline constexpr Rule kAtAdministratorAccess = Eq<"HMISTATELOCKING", 3>;

// Valid at service access: access level "ACCESS SERVICE" or "ACCESS ADMINISTR".
inline constexpr Rule kAtServiceAccess = Any<kServiceAccessOnly, kAtAdministratorAccess>;

// Writable at service access ("ACCESS SERVICE" or "ACCESS ADMINISTR"), read
// only below it.
inline constexpr AccessRule kWritableAtServiceAccess = WritableWhen<kAtServiceAccess>;

// The post-edit list of a parameter whose change the host must take notice of.
inline constexpr std::array<std::string_view, 1> kGiveUpdateNotice{"give_update_notice"};

// The pulse output is approved for custody transfer and custody transfer is
// on: both values are read, and only both at "YES" hold.
inline constexpr Rule kPulseOutputUnderCustody = All<kCustodyTransfer, Eq<"HMIPULSEOUTPCALIBRATION", 1>>;

// Read only while the approved pulse output is under custody transfer.
inline constexpr AccessRule kReadOnlyUnderApprovedPulseOutput = ReadOnlyWhen<kPulseOutputUnderCustody>;

// The status output block is fitted.
inline constexpr Rule kStatusOutputFitted = Eq<"HWBLOCKTABLEENTRY3", kStatusOutputBlock>;

// The status input block is fitted.
inline constexpr Rule kStatusInputFitted = Eq<"HWBLOCKTABLEENTRY4", kStatusInputBlock>;

}  // namespace kvx::var
