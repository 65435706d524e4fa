// The message-log lines of references that do not resolve, and the
// resolution of a collection member found at an array element.
#include "common/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/resolve.h"
#include "device/device.h"
#include "host/core/session.h"

namespace kvx {
namespace {

using Lines = std::vector<std::string>;

// Source, a colon, the line in four and the column in three characters, a
// colon, a blank and the text.
TEST(Messages, Format) {
  struct Case {
    SourcePos pos;
    std::string_view text;
    std::string_view line;
  };
  const std::string long_text(300, 'x');
  const Case cases[] = {
      {{kDeviceSource, 640, 27},
       kEvaluatesToNothing,
       "11\\\\43\\\\0301\\\\bt430301: 640, 27: reference evaluates to Nothing"},
      {{kDeviceSource, 1273, 30},
       kEvaluatesToNothing,
       "11\\\\43\\\\0301\\\\bt430301:1273, 30: reference evaluates to Nothing"},
      {{kUniversalSource, 694, 131},
       kMustBeVariable,
       "00\\\\02\\\\0501\\\\UNIV5: 694,131: reference must evaluate to variable"},
      {{kUniversalSource, 5, 7}, "", "00\\\\02\\\\0501\\\\UNIV5:   5,  7: "},
      // Wider numbers are not cut.
      {{kDeviceSource, 12345, 1234}, "t", "11\\\\43\\\\0301\\\\bt430301:12345,1234: t"},
      // The text of the menus ends with a blank, which stays.
      {{kDeviceSource, 3815, 40},
       "reference must evaluate to variables, menus, edit displays, or methods ",
       "11\\\\43\\\\0301\\\\bt430301:3815, 40: reference must evaluate to variables, menus, edit displays, "
       "or "
       "methods "},
  };
  for (const auto& c : cases) {
    MessageBuffer buf{};
    EXPECT_EQ(FormatReferenceMessage(buf, c.pos, c.text), c.line);
  }
  // The position texts hold two backslash characters between their parts.
  EXPECT_EQ(kDeviceSource.size(), 22u);
  EXPECT_EQ(kDeviceSource.substr(2, 2), "\\\\");

  // A text beyond the buffer is cut at its end, never written past it.
  MessageBuffer buf{};
  const std::string_view line = FormatReferenceMessage(buf, {kDeviceSource, 1, 1}, long_text);
  EXPECT_EQ(line.size(), kMessageCapacity);
  EXPECT_EQ(line.back(), 'x');
}

// Formatting needs no run time: a table can check its lines while it compiles.
constexpr bool FormatsAtCompileTime() {
  MessageBuffer buf{};
  return FormatReferenceMessage(buf, {kDeviceSource, 1274, 30}, kEvaluatesToNothing) ==
         "11\\\\43\\\\0301\\\\bt430301:1274, 30: reference evaluates to Nothing";
}
static_assert(FormatsAtCompileTime());

class Resolution : public ::testing::Test {
 protected:
  // The host knows the records of the device-variable collections (the
  // reference host's kernel hands out an array's element as the registered
  // record).
  void SetUp() override {
    session_ = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
    for (const char* name : {"off_collection", "volumeflow_collection", "totsum_collection"})
      session_->Compute(session_->Find(name));
  }
  const Lines& Log() const { return session_->component_model().log()->lines(); }
  std::unique_ptr<host::Session> session_;
};

// A member whose item is not of an accepted kind is reported with the row's
// own text and gives no reference; an accepted one gives the item's reference.
TEST_F(Resolution, MemberOfAnotherKind) {
  session_->values()["CURROUTPASSIGN"] = Tagged::I32(1);
  const Ctx ctx(session_->kernel(), session_->component_model());
  static constexpr std::int32_t kMenusOnly[] = {ItemKind::Menu, ItemKind::Method};
  const ref::MemberOf wrong{.array = "dynamic_variables",
                            .index = 1,
                            .member = "DIGITAL_VALUE",
                            .kinds = kMenusOnly,
                            .wrong_kind = "reference must evaluate to menus ",
                            .pos = {kDeviceSource, 3814, 28}};
  const std::size_t before = Log().size();
  EXPECT_EQ(ref::Resolve(ctx, wrong), nullptr);
  Lines lines(Log().begin() + static_cast<std::ptrdiff_t>(before), Log().end());
  EXPECT_EQ(lines, Lines{"11\\\\43\\\\0301\\\\bt430301:3814, 28: reference must evaluate to menus "});

  ref::MemberOf right = wrong;
  right.kinds = ref::kVariableOnly;
  const auto found = ref::Resolve(ctx, right);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Name(), "MEASVARVOLFLOW");
  EXPECT_EQ(Log().size(), before + 1);
}

// A member name that the collection does not have is reported once.
TEST_F(Resolution, MissingMember) {
  session_->values()["CURROUTPASSIGN"] = Tagged::I32(2);
  const Ctx ctx(session_->kernel(), session_->component_model());
  const ref::MemberOf missing{.array = "dynamic_variables",
                              .index = 2,
                              .member = "NO_SUCH_MEMBER",
                              .kinds = ref::kVariableOnly,
                              .wrong_kind = kMustBeVariable,
                              .pos = {kUniversalSource, 1, 2}};
  const std::size_t before = Log().size();
  EXPECT_EQ(ref::Resolve(ctx, missing), nullptr);
  Lines lines(Log().begin() + static_cast<std::ptrdiff_t>(before), Log().end());
  EXPECT_EQ(lines, Lines{"00\\\\02\\\\0501\\\\UNIV5:   1,  2: reference evaluates to Nothing"});
}

}  // namespace
}  // namespace kvx
