/*
 * Setters and list accessors for the records of a command: its data items, its transactions, its
 * response codes and the command itself. Each method passes its name and arguments to Note and
 * then writes or reads the record's State. Request, reply and response-code lists are converted
 * with Own on the way in and returned with ReadBack. The command's transaction list is the
 * exception: it is given at construction and returned as it is.
 */
#include "host/core/command_records.h"

namespace kvx::host {

void DataItem::Mask(std::int32_t mask) {
  Note("Mask", mask);
  s_.mask = mask;
}

// The Truth argument is reduced to a plain bool with IsTrue before it is stored.
void DataItem::IsIndex(Truth value) {
  Note("IsIndex", value);
  s_.is_index = IsTrue(value);
}

void DataItem::IsInfo(Truth value) {
  Note("IsInfo", value);
  s_.is_info = IsTrue(value);
}

void DataItem::Kind(std::int32_t kind) {
  Note("Kind", kind);
  s_.kind = kind;
}

void DataItem::Constant(const Tagged& value) {
  Note("Constant", value);
  s_.constant = value;
}

// A data item is a plain Record, so it keeps its own reference in its State instead of going
// through ItemRecord::WriteRef.
void DataItem::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  s_.ref = Own<ItemRef>(ref, true, "HostDataItem.Ref");
}

void Transaction::Number(std::int32_t number) {
  Note("Number", number);
  s_.number = number;
}

Ptr<HostDataItemList> Transaction::Request() {
  Note("Request");
  return ReadBack(s_.request, class_name(), "Request");
}

void Transaction::Request(const Ptr<HostDataItemList>& list) {
  Note("Request", list);
  s_.request = Own<DataItemList>(list, true, "HostTransaction.Request");
}

Ptr<HostDataItemList> Transaction::Reply() {
  Note("Reply");
  return ReadBack(s_.reply, class_name(), "Reply");
}

void Transaction::Reply(const Ptr<HostDataItemList>& list) {
  Note("Reply", list);
  s_.reply = Own<DataItemList>(list, true, "HostTransaction.Reply");
}

void ResponseCode::Code(std::int32_t code) {
  Note("Code", code);
  s_.code = code;
}

void ResponseCode::Description(std::string_view text) {
  Note("Description", text);
  s_.description = std::string(text);
}

void ResponseCode::Help(std::string_view text) {
  Note("Help", text);
  s_.help = std::string(text);
}

void ResponseCode::Type(std::int32_t type) {
  Note("Type", type);
  s_.type = type;
}

Command::Command(JournalPtr j, Ptr<TransactionList> transactions)
    : ItemRecord(std::move(j), "HostCommand"), transactions_(std::move(transactions)) {}

void Command::Number(std::int32_t number) {
  Note("Number", number);
  s_.number = number;
}

// Needs no ReadBack, because transactions_ is set by the constructor and has no setter.
Ptr<HostTransactionList> Command::Transactions() {
  Note("Transactions");
  return transactions_;
}

Ptr<HostResponseCodeList> Command::ResponseCodes() {
  Note("ResponseCodes");
  return ReadBack(s_.response_codes, class_name(), "ResponseCodes");
}

void Command::ResponseCodes(const Ptr<HostResponseCodeList>& list) {
  Note("ResponseCodes", list);
  s_.response_codes = Own<ResponseCodeList>(list, true, "HostCommand.ResponseCodes");
}

void Command::Ref(const Ptr<HostItemRef>& ref) {
  Note("Ref", ref);
  WriteRef(ref, "HostCommand.Ref");
}

void Command::Operation(std::int32_t operation) {
  Note("Operation", operation);
  s_.operation = operation;
}

Ptr<HostItem> Command::AsItem() {
  Note("AsItem");
  return shared_from_this();
}

}  // namespace kvx::host
