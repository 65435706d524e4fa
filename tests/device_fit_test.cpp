// The description must fit the device: the identity of command 0 against
// what the component describes, and the link that then sends universal and
// common-practice reads only.
#include "host/link/device_fit.h"

#include <gtest/gtest.h>

#include "device/device.h"
#include "host/core/session.h"
#include "host/link/hart_link.h"
#include "host/operation/upload.h"

namespace kvx::host {
namespace {

// Each case lays a few identity values over the default state and runs CheckFit against the
// description; an empty expected line means the device fits, otherwise the line names what the
// device reports and ends with the described range.
TEST(DeviceFit, ManufacturerDeviceTypeAndRevisionAgainstTheDescription) {
  auto session = Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  Descriptions d(*session, session->kernel());
  struct Case {
    const char* name;
    Values identity;   // over the default state
    std::string line;  // empty: fits
  };
  // Every misfit line ends with this tail. Revisions 3 and 4 fit, so revisions 2 and 5 fall just
  // outside the range, one on each side.
  const std::string described =
      "; the description is for Brantell (17), expanded device type 0x1143, device revision 3 to 4";
  // The expanded device type puts the manufacturer byte high and the device type low: manufacturer
  // 38 (0x26) with type 67 (0x43) gives 0x2643, and type 68 gives 0x1144. An empty Tagged
  // manufacturer leaves both unknown.
  const Case cases[] = {
      {"the device described", {}, ""},
      {"device revision 4", {{"transmitter_revision", Tagged::Byte(4)}}, ""},
      {"device revision 2",
       {{"transmitter_revision", Tagged::Byte(2)}},
       "the description does not fit this device: it is Brantell (17), expanded device type 0x1143, device "
       "revision "
       "2, device id 0x0012d4" +
           described},
      {"device revision 5",
       {{"transmitter_revision", Tagged::Byte(5)}},
       "the description does not fit this device: it is Brantell (17), expanded device type 0x1143, device "
       "revision "
       "5, device id 0x0012d4" +
           described},
      {"another device type",
       {{"device_type", Tagged::Byte(68)}},
       "the description does not fit this device: it is Brantell (17), expanded device type 0x1144, device "
       "revision "
       "3, device id 0x0012d4" +
           described},
      {"another manufacturer",
       {{"manufacturer_id", Tagged::Byte(38)}, {"device_id", Tagged::I32(0xABCDEF)}},
       "the description does not fit this device: it is Rosemount (38), expanded device type 0x2643, device "
       "revision 3, device id 0xabcdef" +
           described},
      {"no identity",
       {{"manufacturer_id", Tagged()}},
       "the description does not fit this device: it is an unknown manufacturer, expanded device type "
       "unknown, device "
       "revision 3, device id 0x0012d4" +
           described},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Values device = device::DefaultState();
    // Overrides replace default entries by name, so the device id stays 0x0012d4 unless a case
    // sets device_id.
    for (const auto& [name, value] : c.identity) device[name] = value;
    // value_or("") turns a fitting device, which CheckFit reports as no line, into the empty
    // string the table uses.
    EXPECT_EQ(CheckFit(d, device, "en").value_or(""), c.line);
  }
}

TEST(DeviceFit, ARestrictedLinkSendsOnlyUniversalAndCommonPracticeReads) {
  auto session = Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  device::Device device(*session, session->device_state());
  device::InProcess transport(device);
  HartLink link(*session, transport);
  // From here on, every refused Send reports this reason string as its failure.
  link.RestrictToReads("does not fit");
  struct Case {
    std::int32_t command;
    bool sent;
  };
  // 13 reads the tag, 48 the additional status; 18 writes the tag, 38
  // resets the configuration-changed flag, 174 and 175 are the device's own.
  const Case cases[] = {{13, true}, {48, true}, {18, false}, {38, false}, {174, false}, {175, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Counting exchanges before and after each send shows whether a frame reached the transport,
    // apart from what SendResult says.
    const std::size_t before = link.exchanges().size();
    SendResult r = link.Send(c.command);
    EXPECT_EQ(r.answered(), c.sent) << r.failure;
    EXPECT_EQ(link.exchanges().size() - before, c.sent ? 1u : 0u);
    EXPECT_EQ(r.failure, c.sent ? "" : "does not fit");
  }
}

// Revision 9 lies outside the described 3 to 4, so the fit check yields a line and the upload must
// run over the restricted link.
TEST(DeviceFit, TheUploadFromAnUnfittedDeviceReadsThroughUniversalCommandsOnly) {
  Values other = device::DefaultState();
  other["transmitter_revision"] = Tagged::Byte(9);
  auto session = Session::Open(KVX_COMPONENT_PATH, other);
  device::Device device(*session, other);
  device::InProcess transport(device);
  HartLink link(*session, transport);
  ASSERT_TRUE(link.Connect(0).answered());
  const auto misfit = CheckFit(link.descriptions(), session->values(), "en");
  // If revision 9 fitted, the rest would test an unrestricted link, so the test stops here.
  ASSERT_TRUE(misfit);
  link.RestrictToReads(*misfit);
  ScriptedOperator op({});
  MethodRunner runner(*session, link, op, "en");
  UploadReport report = Upload(link, runner);
  // More than one transaction shows the upload went on through the permitted reads instead of
  // ending at the first refusal.
  EXPECT_GT(report.transactions, 1u);
  // In HART, commands below 128 are universal and common-practice; 174 and 175 are device-specific
  // and must not appear.
  for (const auto& e : link.exchanges()) EXPECT_LT(e.command, 128) << "command " << e.command;
}

}  // namespace
}  // namespace kvx::host
