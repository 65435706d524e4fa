// HART commands: the universal and common-practice commands the device
// supports, and the two commands that carry every device-specific parameter
// by its block-table index. Lists are in wire order.
#pragma once

#include <array>

#include "commands/command.h"

namespace kvx::cmd {

// ---------------------------------------------------------------------------
// Response codes. One definition per text; code 8 has two meanings.

inline constexpr ResponseCode kRcNoError{.code = 0,
                                         .type = ResponseType::Success,
                                         .description =
                                             "No specific error"
                                             "|fr|Aucune erreur spécifique"
                                             "|de|Kein spezifischer Fehler"
                                             "|kt|Tokutei no erā wa arimasen"};
// Code 2 as a data entry error; listed by write_polling_address and by both indexed commands.
inline constexpr ResponseCode kRcInvalidSelection{.code = 2,
                                                  .type = ResponseType::DataEntryError,
                                                  .description =
                                                      "Invalid selection"
                                                      "|fr|Sélection non valide"
                                                      "|de|Ungültige Auswahl"
                                                      "|kt|Mukō na sentaku desu"};
// Code 3; only write_member_of_array lists it.
inline constexpr ResponseCode kRcValueTooHigh{.code = 3,
                                              .type = ResponseType::DataEntryError,
                                              .description =
                                                  "Value was too high"
                                                  "|fr|Valeur trop élevée"
                                                  "|de|Wert war zu hoch"
                                                  "|kt|Atai ga takasugimashita"};
// Code 4; like code 3, only write_member_of_array lists it.
inline constexpr ResponseCode kRcValueTooLow{.code = 4,
                                             .type = ResponseType::DataEntryError,
                                             .description =
                                                 "Value was too low"
                                                 "|fr|Valeur trop basse"
                                                 "|de|Wert war zu niedrig"
                                                 "|kt|Atai ga hikusugimashita"};
// Code 5 as a miscellaneous error. Every command that sends request data lists it, and only those:
// commands 6, 11, 17, 18, 19, 174 and 175.
inline constexpr ResponseCode kRcTooFewBytes{.code = 5,
                                             .type = ResponseType::MiscError,
                                             .description =
                                                 "Too few data bytes received"
                                                 "|fr|Trop peu d'octets de données reçus"
                                                 "|de|Zu wenige Datenbytes empfangen"
                                                 "|kt|Jushin shita dēta baito ga tarimasen"};
// Code 6 as a miscellaneous error; every universal list holds it, and neither indexed list does.
inline constexpr ResponseCode kRcDeviceSpecific{.code = 6,
                                                .type = ResponseType::MiscError,
                                                .description =
                                                    "Field device specific error"
                                                    "|fr|Erreur spécifique à l'appareil de terrain"
                                                    "|de|Feldgerätespezifischer Fehler"
                                                    "|kt|Fīrudo kiki koyū no erā"};
// A second meaning for code 6, as a data entry error with a single untranslated text. Only the two
// indexed lists hold it, and they leave kRcDeviceSpecific out, so no list gives code 6 two
// meanings.
inline constexpr ResponseCode kRcInvalidValueSelection{
    .code = 6, .type = ResponseType::DataEntryError, .description = "INVALID VALUE SELECTION"};
// Code 7 as a mode error; listed by the commands that change device data: 6, 17, 18, 19, 38 and
// 175.
inline constexpr ResponseCode kRcWriteProtected{.code = 7,
                                                .type = ResponseType::ModeError,
                                                .description =
                                                    "In write protect mode"
                                                    "|fr|En mode protection en écriture"
                                                    "|de|Im Schreibschutzmodus"
                                                    "|kt|Kakikomi hogo mōdo desu"};
// Code 8 as a warning; only command 2 lists this text.
inline constexpr ResponseCode kRcUpdateFail{.code = 8,
                                            .type = ResponseType::DataEntryWarning,
                                            .description =
                                                "Update fail"
                                                "|fr|Échec de la mise à jour"
                                                "|de|Aktualisierung fehlgeschlagen"
                                                "|kt|Kōshin ni shippai shimashita"};
// Code 8 with a second text; only command 48 lists it. It never shares a list with kRcUpdateFail,
// so within each list code 8 has one meaning.
inline constexpr ResponseCode kRcUpdateInProgress{.code = 8,
                                                  .type = ResponseType::DataEntryWarning,
                                                  .description =
                                                      "Update In progress"
                                                      "|fr|Mise à jour en cours"
                                                      "|de|Aktualisierung läuft"
                                                      "|kt|Kōshin-chū desu"};
// Code 16 as a mode error; every universal list holds it, and neither indexed list does.
inline constexpr ResponseCode kRcAccessRestricted{.code = 16,
                                                  .type = ResponseType::ModeError,
                                                  .description =
                                                      "Access restricted"
                                                      "|fr|Accès restreint"
                                                      "|de|Zugriff eingeschränkt"
                                                      "|kt|Akusesu ga seigen sarete imasu"};

// The read list shared by commands 0, 12, 13, 15 and 16; Describe adds the codes to the host in
// array order.
inline constexpr std::array kCodesRead{kRcNoError, kRcDeviceSpecific, kRcAccessRestricted};
// Command 2's list: the read codes plus the update-fail warning.
inline constexpr std::array kCodesPv{kRcNoError, kRcDeviceSpecific, kRcUpdateFail, kRcAccessRestricted};
// Command 6's list, the only universal one with code 2.
inline constexpr std::array kCodesPollingAddress{kRcNoError,        kRcInvalidSelection, kRcTooFewBytes,
                                                 kRcDeviceSpecific, kRcWriteProtected,   kRcAccessRestricted};
// Command 11's list: it sends a tag, so code 5 is listed, but it writes nothing, so code 7 is not.
inline constexpr std::array kCodesWithTag{kRcNoError, kRcTooFewBytes, kRcDeviceSpecific, kRcAccessRestricted};
// The write list shared by commands 17, 18 and 19.
inline constexpr std::array kCodesWrite{kRcNoError, kRcTooFewBytes, kRcDeviceSpecific, kRcWriteProtected,
                                        kRcAccessRestricted};
// Command 38's list: no request data, so no code 5, but it can meet write protection.
inline constexpr std::array kCodesReset{kRcNoError, kRcDeviceSpecific, kRcWriteProtected,
                                        kRcAccessRestricted};
// Command 48's list, the only one carrying the update-in-progress text for code 8.
inline constexpr std::array kCodesXmtrStatus{kRcNoError, kRcDeviceSpecific, kRcUpdateInProgress,
                                             kRcAccessRestricted};
// Command 174's list; it has no code 16 and uses the data-entry meaning of code 6.
inline constexpr std::array kCodesReadMember{kRcNoError, kRcInvalidSelection, kRcTooFewBytes,
                                             kRcInvalidValueSelection};
// Command 175's list, seven codes and the only list with codes 3 and 4.
inline constexpr std::array kCodesWriteMember{kRcNoError,       kRcInvalidSelection, kRcValueTooHigh,
                                              kRcValueTooLow,   kRcTooFewBytes,      kRcInvalidValueSelection,
                                              kRcWriteProtected};

// ---------------------------------------------------------------------------
// Data items of the universal commands, in wire order.

// Command 0 and 11: the device's identity; hardware revision and signalling
// code share one byte.
inline constexpr auto kIdentityReply =
    Reply(Const(254), Var("manufacturer_id"), Var("device_type"), Var("request_preambles"),
          Var("universal_revision"), Var("transmitter_revision"), Var("software_revision"),
          Var("hardware_revision", 0xF8), Var("physical_signaling_code", 0x07), Var("device_flags"),
          Var("device_id"));

// Command 2: the primary variable is the collection at element 1 of
// dynamic_variables, which follows the current output's assignment.
inline constexpr ref::MemberOf kPvAnalogValue{.array = "dynamic_variables",
                                              .index = 1,
                                              .member = "ANALOG_VALUE",
                                              .kinds = ref::kVariableOnly,
                                              .wrong_kind = kMustBeVariable,
                                              .pos = {kUniversalSource, 694, 94}};
// It selects the same element of dynamic_variables as kPvAnalogValue and differs only in the
// member and the last pos value. If the element has no such member, AddItem leaves the data item
// without a reference.
inline constexpr ref::MemberOf kPvPercentRange{.array = "dynamic_variables",
                                               .index = 1,
                                               .member = "PERCENT_RANGE",
                                               .kinds = ref::kVariableOnly,
                                               .wrong_kind = kMustBeVariable,
                                               .pos = {kUniversalSource, 694, 131}};
// Four items in wire order: response_code, device_status, the analog value, then the percent of
// range. AddItems adds them last-first at the front, so the host list ends in this order.
inline constexpr auto kPvReply = Reply(MemberAt(kPvAnalogValue), MemberAt(kPvPercentRange));

// Command 6's request, built without Reply, so it has no status items.
inline constexpr std::array kPollingAddress{Var("polling_address")};
// Command 6's reply echoes polling_address after the two status items.
inline constexpr auto kPollingAddressReply = Reply(Var("polling_address"));
// Command 11's only request item; the reply is the same identity reply as command 0.
inline constexpr std::array kTag{Var("tag")};
// Command 17's request.
inline constexpr std::array kMessage{Var("message")};
// Commands 12 and 17 share this reply, so a change here alters both the read and the write.
inline constexpr auto kMessageReply = Reply(Var("message"));
// Command 18's request: three items in wire order, tag first.
inline constexpr std::array kTagDescriptorDate{Var("tag"), Var("descriptor"), Var("date")};
// The reply shared by commands 13 and 18.
inline constexpr auto kTagDescriptorDateReply = Reply(Var("tag"), Var("descriptor"), Var("date"));
// Command 15's reply: ten items with the status bytes. Only dummy_unit is marked as information;
// every other item is a plain reference with mask 0.
inline constexpr auto kPvOutputInfoReply =
    Reply(Var("ALARMSELECTCODEDUMMY"), Var("transfer_function"), Info("dummy_unit"),
          Var("UPPERRANGEVALDUMMY"), Var("LOWERRANGEVALDUMMY"), Var("CURROUTPTIMECONST"),
          Var("write_protect"), Var("private_label_distributor"));
// Command 19's request.
inline constexpr std::array kFinalAssemblyNumber{Var("final_assembly_number")};
// The reply shared by commands 16 and 19.
inline constexpr auto kFinalAssemblyNumberReply = Reply(Var("final_assembly_number"));
// Reply with no data yields an array of two, the status items only; command 38 uses it.
inline constexpr auto kStatusOnlyReply = Reply();
// Command 48's reply: 2 + 25 = 27 items, with the transmitter status variables from 0 to 24 in
// ascending wire order.
inline constexpr auto kXmtrStatusReply =
    Reply(Var("xmtr_specific_status_0"), Var("xmtr_specific_status_1"), Var("xmtr_specific_status_2"),
          Var("xmtr_specific_status_3"), Var("xmtr_specific_status_4"), Var("xmtr_specific_status_5"),
          Var("xmtr_specific_status_6"), Var("xmtr_specific_status_7"), Var("xmtr_specific_status_8"),
          Var("xmtr_specific_status_9"), Var("xmtr_specific_status_10"), Var("xmtr_specific_status_11"),
          Var("xmtr_specific_status_12"), Var("xmtr_specific_status_13"), Var("xmtr_specific_status_14"),
          Var("xmtr_specific_status_15"), Var("xmtr_specific_status_16"), Var("xmtr_specific_status_17"),
          Var("xmtr_specific_status_18"), Var("xmtr_specific_status_19"), Var("xmtr_specific_status_20"),
          Var("xmtr_specific_status_21"), Var("xmtr_specific_status_22"), Var("xmtr_specific_status_23"),
          Var("xmtr_specific_status_24"));

// The universal commands have one transaction, number 0.
inline constexpr std::array kReadUniqueIdentifier{Transaction{0, {}, kIdentityReply}};
// The empty braces give an empty request span. Describe still creates and attaches a request list,
// but AddItems leaves it empty.
inline constexpr std::array kReadPv{Transaction{0, {}, kPvReply}};
// The request and the reply both carry polling_address.
inline constexpr std::array kWritePollingAddress{Transaction{0, kPollingAddress, kPollingAddressReply}};
// It differs from kReadUniqueIdentifier only by sending the tag.
inline constexpr std::array kReadUniqueIdentifierWithTag{Transaction{0, kTag, kIdentityReply}};
// Read only: the request is empty.
inline constexpr std::array kReadMessage{Transaction{0, {}, kMessageReply}};
// Read only: the request is empty.
inline constexpr std::array kReadTagDescriptorDate{Transaction{0, {}, kTagDescriptorDateReply}};
// Read only: the request is empty.
inline constexpr std::array kReadPvOutputInfo{Transaction{0, {}, kPvOutputInfoReply}};
// Read only: the request is empty.
inline constexpr std::array kReadFinalAssemblyNumber{Transaction{0, {}, kFinalAssemblyNumberReply}};
// The message is sent and echoed back.
inline constexpr std::array kWriteMessage{Transaction{0, kMessage, kMessageReply}};
// Sends and echoes tag, descriptor and date.
inline constexpr std::array kWriteTagDescriptorDate{
    Transaction{0, kTagDescriptorDate, kTagDescriptorDateReply}};
// Sends and echoes final_assembly_number.
inline constexpr std::array kWriteFinalAssemblyNumber{
    Transaction{0, kFinalAssemblyNumber, kFinalAssemblyNumberReply}};
// No request data; the reply holds only the status items.
inline constexpr std::array kResetConfigurationChangeFlag{Transaction{0, {}, kStatusOnlyReply}};
// No request data; the reply is the 27-item status reply.
inline constexpr std::array kReadXmtrStatus{Transaction{0, {}, kXmtrStatusReply}};

// ---------------------------------------------------------------------------
// Indexed parameter access: the index variable selects the element of its
// parameter array; the element names the variable that carries the value.

// The element of `array` at the current value of `index_variable`, as
// referenced at `line` of the device's source.
constexpr Item ParameterAt(std::string_view array, std::string_view index_variable, std::int32_t line) {
  // Builds an element reference with a fixed last pos value of 27; only the array, the index
  // variable and the line differ per call. AddItem resolves it through ref::Resolve when the
  // command is described and always gives it mask 0.
  return ElementAt({.array = array, .index_variable = index_variable, .pos = {kDeviceSource, line, 27}});
}

// Request of a read: index (2 bytes), then the sub-index (1 byte).
consteval std::array<Item, 2> ReadMemberRequest(std::string_view index_variable, std::int16_t sub_index) {
  // The index variable is marked as both index and information. The sub-index goes in as a
  // constant, which AddItem stores as a 16-bit integer. For example, ReadMemberRequest("varIdx12",
  // 2) yields {IndexInfo("varIdx12"), Const(2)}.
  return {IndexInfo(index_variable), Const(sub_index)};
}
// Reply of a read or a write: the index, sub-index and unit echoed, then the
// value.
consteval std::array<Item, 6> MemberReply(std::string_view array, std::string_view index_variable,
                                          std::int32_t line) {
  // Reply prepends the two status items, so the six items are response_code, device_status, the
  // index, varSubIdx, dummy_unit and the selected element. Only the index is also marked as an
  // index; varSubIdx and dummy_unit are information only.
  return Reply(IndexInfo(index_variable), Info("varSubIdx"), Info("dummy_unit"),
               ParameterAt(array, index_variable, line));
}

// Transaction N reads sub-index N through index variable N and array N.
inline constexpr auto kReadMemberRequest1 = ReadMemberRequest("varIdx11", 1);
// Sub-index 2, read through varIdx12.
inline constexpr auto kReadMemberRequest2 = ReadMemberRequest("varIdx12", 2);
// Sub-index 3, read through varIdx13.
inline constexpr auto kReadMemberRequest3 = ReadMemberRequest("varIdx13", 3);
// Sub-index 4, read through varIdx14.
inline constexpr auto kReadMemberRequest4 = ReadMemberRequest("varIdx14", 4);
// The element of arrVarParams1SubIdx1 that varIdx11 selects, at position 640.
inline constexpr auto kReadMemberReply1 = MemberReply("arrVarParams1SubIdx1", "varIdx11", 640);
// The element of arrVarParams1SubIdx2 that varIdx12 selects, at position 658.
inline constexpr auto kReadMemberReply2 = MemberReply("arrVarParams1SubIdx2", "varIdx12", 658);
// The element of arrVarParams1SubIdx3 that varIdx13 selects, at position 676.
inline constexpr auto kReadMemberReply3 = MemberReply("arrVarParams1SubIdx3", "varIdx13", 676);
// The element of arrVarParams1SubIdx4 that varIdx14 selects, at position 694.
inline constexpr auto kReadMemberReply4 = MemberReply("arrVarParams1SubIdx4", "varIdx14", 694);
// The transaction numbers 1 to 4 match the sub-index constants in the requests; Describe adds the
// transactions to the record in this order.
inline constexpr std::array kReadMember{
    Transaction{1, kReadMemberRequest1, kReadMemberReply1},
    Transaction{2, kReadMemberRequest2, kReadMemberReply2},
    Transaction{3, kReadMemberRequest3, kReadMemberReply3},
    Transaction{4, kReadMemberRequest4, kReadMemberReply4},
};

// Only sub-index 1 can be written: the hardware block table is read only.
inline constexpr std::array kWriteMemberRequest{IndexInfo("varIdx11"), Const(1), Info("dummy_unit"),
                                                ParameterAt("arrVarParams1SubIdx1", "varIdx11", 718)};
// It has the same shape as kReadMemberReply1 but its own position, 727. The four-item request
// above mirrors the reply without the status items: it sends the index, sub-index 1, the unit and
// the new value.
inline constexpr auto kWriteMemberReply = MemberReply("arrVarParams1SubIdx1", "varIdx11", 727);
// One transaction, numbered 1 like the read of sub-index 1.
inline constexpr std::array kWriteMember{Transaction{1, kWriteMemberRequest, kWriteMemberReply}};

// ---------------------------------------------------------------------------

// Universal and common-practice commands.
inline constexpr std::array kUniversal{
    Desc{.name = "read_unique_identifier",
         .number = 0,
         .operation = CmdOperation::Read,
         .transactions = kReadUniqueIdentifier,
         .codes = kCodesRead},
    Desc{.name = "read_pv_current_and_percent_range",
         .number = 2,
         .operation = CmdOperation::Read,
         .transactions = kReadPv,
         .codes = kCodesPv},
    Desc{.name = "write_polling_address",
         .number = 6,
         .operation = CmdOperation::Write,
         .transactions = kWritePollingAddress,
         .codes = kCodesPollingAddress},
    Desc{.name = "read_unique_identifier_with_tag",
         .number = 11,
         .operation = CmdOperation::Command,
         .transactions = kReadUniqueIdentifierWithTag,
         .codes = kCodesWithTag},
    Desc{.name = "read_message",
         .number = 12,
         .operation = CmdOperation::Read,
         .transactions = kReadMessage,
         .codes = kCodesRead},
    Desc{.name = "read_tag_descriptor_date",
         .number = 13,
         .operation = CmdOperation::Read,
         .transactions = kReadTagDescriptorDate,
         .codes = kCodesRead},
    Desc{.name = "read_pv_output_info",
         .number = 15,
         .operation = CmdOperation::Read,
         .transactions = kReadPvOutputInfo,
         .codes = kCodesRead},
    Desc{.name = "read_final_assembly_number",
         .number = 16,
         .operation = CmdOperation::Read,
         .transactions = kReadFinalAssemblyNumber,
         .codes = kCodesRead},
    Desc{.name = "write_message",
         .number = 17,
         .operation = CmdOperation::Write,
         .transactions = kWriteMessage,
         .codes = kCodesWrite},
    Desc{.name = "write_tag_descriptor_date",
         .number = 18,
         .operation = CmdOperation::Write,
         .transactions = kWriteTagDescriptorDate,
         .codes = kCodesWrite},
    Desc{.name = "write_final_assembly_number",
         .number = 19,
         .operation = CmdOperation::Write,
         .transactions = kWriteFinalAssemblyNumber,
         .codes = kCodesWrite},
    Desc{.name = "reset_configuration_change_flag",
         .number = 38,
         .operation = CmdOperation::Command,
         .transactions = kResetConfigurationChangeFlag,
         .codes = kCodesReset},
    Desc{.name = "read_additional_transmitter_status",
         .number = 48,
         .operation = CmdOperation::Read,
         .transactions = kReadXmtrStatus,
         .codes = kCodesXmtrStatus},
};

// Indexed parameter access.
inline constexpr std::array kIndexed{
    Desc{.name = "read_member_of_array",
         .number = 174,
         .operation = CmdOperation::Read,
         .transactions = kReadMember,
         .codes = kCodesReadMember},
    Desc{.name = "write_member_of_array",
         .number = 175,
         .operation = CmdOperation::Write,
         .transactions = kWriteMember,
         .codes = kCodesWriteMember},
};

}  // namespace kvx::cmd
