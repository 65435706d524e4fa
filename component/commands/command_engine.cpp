// The one engine that turns a command's row into host calls: number and
// operation, each transaction with its request and reply items, then a new
// list of response codes.
#include <variant>

#include "commands/command.h"

namespace kvx::cmd {

namespace {

// Creates and fills one data item and inserts it at the front of `list`:
// a constant, or a reference item (a new reference to its variable, or the
// one its element or member resolves to, nothing when that is missing).
void AddItem(const Ctx& ctx, HostDataItemList& list, const Item& item) {
  Ptr<HostDataItem> data = ctx.factory.NewDataItem();
  if (const auto* constant = std::get_if<ConstantItem>(&item.what)) {
    data->Kind(DataItemKind::Constant);
    data->Constant(Tagged::I16(constant->value));
  } else if (const auto* variable = std::get_if<VariableItem>(&item.what)) {
    data->Kind(DataItemKind::Reference);
    data->Ref(ctx.Ref(variable->name, ItemKind::Variable));
    data->Mask(variable->mask);
    if (variable->is_index) data->IsIndex(kTrue);
    if (variable->is_info) data->IsInfo(kTrue);
  } else {
    data->Kind(DataItemKind::Reference);
    if (const auto* element = std::get_if<ref::ElementOf>(&item.what))
      data->Ref(ref::Resolve(ctx, *element));
    else
      data->Ref(ref::Resolve(ctx, std::get<ref::MemberOf>(item.what)));
    data->Mask(0);
  }
  list.Add(data, ListPos::Front, 0);
}

// Fills `list` with `items` in wire order: the items go in last first, each
// at the front.
void AddItems(const Ctx& ctx, HostDataItemList& list, std::span<const Item> items) {
  for (auto it = items.rbegin(); it != items.rend(); ++it) AddItem(ctx, list, *it);
}

}  // namespace

void Describe(const Desc& d, const Ctx& ctx, HostCommand& record) {
  record.Number(d.number);
  record.Operation(d.operation);

  // The transaction list belongs to the record: every request adds to it.
  for (const Transaction& t : d.transactions) {
    Ptr<HostTransaction> transaction = ctx.factory.NewTransaction();
    transaction->Number(t.number);
    Ptr<HostDataItemList> request = ctx.factory.NewDataItemList();
    transaction->Request(request);
    AddItems(ctx, *request, t.request);
    Ptr<HostDataItemList> reply = ctx.factory.NewDataItemList();
    transaction->Reply(reply);
    AddItems(ctx, *reply, t.reply);
    record.Transactions()->Add(transaction);
  }

  Ptr<HostResponseCodeList> codes = ctx.factory.NewResponseCodeList();
  record.ResponseCodes(codes);
  for (const ResponseCode& c : d.codes) {
    Ptr<HostResponseCode> code = ctx.factory.NewResponseCode();
    code->Code(c.code);
    code->Type(c.type);
    code->Description(c.description);
    code->Help("");
    codes->Add(code);
  }
}

}  // namespace kvx::cmd
