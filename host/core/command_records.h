// The records of a command: its transactions with their request and reply
// data items, and its response codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/record_base.h"

namespace kvx::host {

// One data item of a request or a reply. Kind, constant and reference stay unset until they are
// given, while mask reads 0 and the two flags read false when never set.
class DataItem final : public HostDataItem, public Record {
 public:
  struct State {
    std::optional<std::int32_t> kind;
    std::optional<Tagged> constant;
    std::optional<Ptr<ItemRef>> ref;
    std::int32_t mask = 0;
    bool is_index = false, is_info = false;
  };
  explicit DataItem(JournalPtr j) : Record(std::move(j), "HostDataItem") {}
  void Mask(std::int32_t mask) override;
  void IsIndex(Truth value) override;
  void IsInfo(Truth value) override;
  void Kind(std::int32_t kind) override;
  void Constant(const Tagged& value) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

using DataItemList = ListRecord<HostDataItemList, DataItem, "HostDataItemList">;

// A numbered transaction with separate request and reply lists of data items, each unset until its
// setter is called.
class Transaction final : public HostTransaction, public Record {
 public:
  struct State {
    std::optional<std::int32_t> number;
    std::optional<Ptr<DataItemList>> request, reply;
  };
  explicit Transaction(JournalPtr j) : Record(std::move(j), "HostTransaction") {}
  void Number(std::int32_t number) override;
  Ptr<HostDataItemList> Request() override;
  void Request(const Ptr<HostDataItemList>& list) override;
  Ptr<HostDataItemList> Reply() override;
  void Reply(const Ptr<HostDataItemList>& list) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

using TransactionList = ListRecord<HostTransactionList, Transaction, "HostTransactionList">;

// A response code with its number, its type and its texts. Every field is optional, so an unset
// field is distinct from 0 or an empty text.
class ResponseCode final : public HostResponseCode, public Record {
 public:
  struct State {
    std::optional<std::int32_t> code, type;
    std::optional<std::string> description, help;
  };
  explicit ResponseCode(JournalPtr j) : Record(std::move(j), "HostResponseCode") {}
  void Code(std::int32_t code) override;
  void Description(std::string_view text) override;
  void Help(std::string_view text) override;
  void Type(std::int32_t type) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

using ResponseCodeList = ListRecord<HostResponseCodeList, ResponseCode, "HostResponseCodeList">;

// The command record. Its number, operation and response codes live in State, and its transactions
// live in a member outside State, fixed when the record is made.
class Command final : public HostCommand, public ItemRecord, public std::enable_shared_from_this<Command> {
 public:
  struct State {
    std::optional<std::int32_t> number, operation;
    std::optional<Ptr<ResponseCodeList>> response_codes;
  };
  // The transaction list belongs to the record from its creation.
  Command(JournalPtr j, Ptr<TransactionList> transactions);
  using ItemRecord::Ref;
  void Number(std::int32_t number) override;
  Ptr<HostTransactionList> Transactions() override;
  Ptr<HostResponseCodeList> ResponseCodes() override;
  void ResponseCodes(const Ptr<HostResponseCodeList>& list) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  void Operation(std::int32_t operation) override;
  Ptr<HostItem> AsItem() override;
  const State& state() const { return s_; }
  // Host-side access to the transaction list without a call to Note, unlike Transactions().
  const Ptr<TransactionList>& transactions() const { return transactions_; }

 private:
  State s_;
  // Set only by the constructor; Transactions() and transactions() both return this pointer.
  Ptr<TransactionList> transactions_;
};

}  // namespace kvx::host
