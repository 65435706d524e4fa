// The one engine that turns a variable's row into host calls. The groups run
// in a fixed order: validity, class, label and help, handling, constant unit,
// action lists, type.
#include <algorithm>

#include "common/defaults.h"
#include "variables/variable.h"

namespace kvx::var {

namespace {

void WriteValidity(const Desc& d, const Ctx& ctx, HostVariable& rec) {
  switch (d.valid.form()) {
    case Validity::Form::Untouched:
      return;
    case Validity::Form::Always:
      rec.Validity(kTrue);
      return;
    case Validity::Form::When:
      rec.Validity(kTrue);
      rec.Validity(d.valid.rule()(ctx));
      return;
    case Validity::Form::Routine:
      rec.Validity(kTrue);
      d.valid.routine().fn(ctx, rec);
      return;
  }
}

// The row's flags are set true on top of whatever ClassDefault wrote; nothing here clears a flag,
// so an empty class list keeps only the defaults.
void WriteClass(const Desc& d, const Ctx& ctx, HostVariable& rec) {
  Ptr<HostFlagSet> flags = rec.Class();
  ClassDefault(ctx, *flags);
  for (std::int8_t i : d.classes.view()) flags->Flag(i, kTrue);
}

// A row with no access form skips the whole group, HandlingDefault included. Otherwise the
// defaults come first, then the access chosen for this context adds read, write or both; a routine
// such as HeaderStatusAccess runs again on every call.
void WriteHandling(const Desc& d, const Ctx& ctx, HostVariable& rec) {
  if (d.access.none()) return;
  HandlingDefault(ctx, rec);
  switch (d.access.access(ctx)) {
    case Access::Read:
      rec.Handling(Handling::Read, kTrue);
      break;
    case Access::ReadWrite:
      rec.Handling(Handling::Read, kTrue);
      rec.Handling(Handling::Write, kTrue);
      break;
    case Access::Write:
      rec.Handling(Handling::Write, kTrue);
      break;
    case Access::Unset:
      break;
  }
}

// A fixed text is written first. A selector form then writes an empty unit and replaces it with
// texts[code] for the first code equal to the selector's value: a selector reading 2 gets the
// third text, and a value with no text leaves the unit empty. With both forms set, the selector
// form decides.
void WriteUnit(const Desc& d, const Ctx& ctx, HostVariable& rec) {
  if (d.unit.text()) rec.ConstantUnit(*d.unit.text());
  const UnitBySelector* by = d.unit.by();
  if (by == nullptr) return;
  rec.ConstantUnit("");
  const Tagged selector = ReadValue(ctx, by->selector);
  const auto& texts = by->texts;
  for (std::size_t code = 0; code < texts.size(); ++code) {
    if (IsTrue(Compare(selector, Cmp::Eq, Tagged::I16(static_cast<std::int16_t>(code))))) {
      rec.ConstantUnit(texts[code]);
      return;
    }
  }
}

// A new list holding the methods in `methods` order: each is inserted at the
// front, last first.
Ptr<HostRefList> ActionList(const Ctx& ctx, std::span<const std::string_view> methods) {
  // Each method goes to the front, so walking the span backwards keeps span order: for the access
  // code list rd_SUPERVISIONCUSTODYTRANS goes in first and send_HMIACCESSCODE last, at the head.
  Ptr<HostRefList> list = ctx.factory.NewRefList();
  for (auto it = methods.rbegin(); it != methods.rend(); ++it)
    list->Add(ctx.Ref(*it, ItemKind::Method), ListPos::Front, 0);
  return list;
}

// Only non-empty lists are attached; HMIPRIVATECODE gets post-read, post-edit and post-write
// lists, and its pre-edit list is left as it was.
void WriteActions(const Desc& d, const Ctx& ctx, HostVariable& rec) {
  if (!d.pre_edit.empty()) rec.PreEditActions(ActionList(ctx, d.pre_edit));
  if (!d.post_read.empty()) rec.PostReadActions(ActionList(ctx, d.post_read));
  if (!d.post_edit.empty()) rec.PostEditActions(ActionList(ctx, d.post_edit));
  if (!d.post_write.empty()) rec.PostWriteActions(ActionList(ctx, d.post_write));
}

// previous starts true and changes only at entries with a condition; with_previous entries follow
// the last such decision, and entries with neither are always added. In kPulseApproval, No is
// always added and Yes only while kInPulseMode holds.
void AddEntries(const Type& t, const Ctx& ctx, HostTypeInfo& type) {
  bool previous = true;
  for (const Entry& e : t.entries) {
    bool add = e.with_previous ? previous : (e.when == nullptr || IsTrue(e.when(ctx)));
    if (e.when != nullptr) previous = add;
    if (!add) continue;
    Ptr<HostEnumValue> entry = ctx.factory.NewEnumValue();
    entry->Value(e.value);
    entry->Description(e.text);
    entry->Help(e.help);
    type.EnumValue(e.value, entry);
  }
}

// Every bit gets a fresh status class with an output class list, even if that list stays empty.
// Only bits with an output get an output class; the 0x04 device status bit yields an analog class
// marked bad, not manual. Entries are keyed by mask.
void AddBits(const Type& t, const Ctx& ctx, HostTypeInfo& type) {
  for (const BitEntry& b : t.bits) {
    Ptr<HostBitEnumValue> entry = ctx.factory.NewBitEnumValue();
    entry->Mask(b.mask);
    entry->Description(b.text);
    entry->Help("");
    entry->Actions(nullptr);
    entry->FunctionClass(nullptr);
    Ptr<HostStatusClass> status = ctx.factory.NewStatusClass();
    entry->StatusClass(status);
    Ptr<HostOutputClassList> outputs = ctx.factory.NewOutputClassList();
    status->OutputClasses(outputs);
    for (std::int8_t i : b.status.view()) status->Flag(i, kTrue);
    if (b.output) {
      Ptr<HostOutputClass> out = ctx.factory.NewOutputClass();
      out->Kind(b.output->kind);
      out->Flag(OutputClassFlag::Manual, ToTruth(b.output->manual));
      out->Flag(OutputClassFlag::Bad, ToTruth(b.output->bad));
      outputs->Add(out);
    }
    type.BitEnumValue(b.mask, entry);
  }
}

// Entries copied from a code table: the table variable is read anew for
// every value, its entry of the same value gives the description, the help
// stays empty.
void AddCopied(const Type& t, const Ctx& ctx, HostTypeInfo& type) {
  // WriteType calls this only when copied is set. Each description comes from the table variable's
  // entry of the same value; help is always left empty, so the help of write_protect_code's first
  // two entries is not carried over. Copied bit entries get no status class, unlike those from
  // AddBits.
  const CopiedEntries& c = *t.copied;
  const bool bits = t.code == TypeCode::BitEnumerated;
  for (std::int32_t value : c.values) {
    Ptr<HostEnumValue> enum_entry;
    Ptr<HostBitEnumValue> bit_entry;
    if (bits) {
      bit_entry = ctx.factory.NewBitEnumValue();
      bit_entry->Mask(value);
    } else {
      enum_entry = ctx.factory.NewEnumValue();
      enum_entry->Value(value);
    }
    Ptr<HostVariable> table = ctx.kernel.GetVariable(ctx.Ref(c.table, ItemKind::Variable));
    Ptr<HostEnumValue> source = table->AsItem()->AsVariable()->Type()->EnumValue(value);
    const std::string_view text = source->Description();
    if (bits) {
      bit_entry->Description(text);
      bit_entry->Help("");
      bit_entry->Actions(nullptr);
      bit_entry->FunctionClass(nullptr);
      bit_entry->StatusClass(nullptr);
      type.BitEnumValue(value, bit_entry);
    } else {
      enum_entry->Description(text);
      enum_entry->Help("");
      type.EnumValue(value, enum_entry);
    }
  }
}

// An index type points into an array: the kernel's run-time array gives
// the element indices that the variable may take.
void FillIndex(const Type& t, const Ctx& ctx, HostTypeInfo& type) {
  // The index value list is attached before it is filled; element indices are added in the array's
  // element order as 16-bit values.
  Ptr<HostItemArray> array = ctx.kernel.GetArray(ctx.Ref(t.indexed_array, ItemKind::Array));
  type.IndexedArray(array->AsItem()->AsArray());
  Ptr<HostIndexValueList> values = ctx.factory.NewIndexValueList();
  type.IndexValues(values);
  Ptr<HostElementList> elements = type.IndexedArray()->Elements();
  const std::int32_t count = elements->Count();
  for (std::int32_t i = 0; i < count; ++i) values->Add(Tagged::I16(elements->Item(i)->Index()));
}

// The codes that get number formats, limits and scaling in WriteType.
bool IsNumeric(std::int32_t code) {
  return code == TypeCode::Float || code == TypeCode::Integer || code == TypeCode::Unsigned;
}

// Float and Integer get a new type object; every other code, Unsigned included, changes the
// record's existing type. Numeric types start from %G and scaling 1.0, then the row's optional
// formats and limits override them. Ascii, PackedAscii and Date rows get only code and size.
void WriteType(const Desc& d, const Ctx& ctx, HostVariable& rec) {
  const Type& t = d.type;
  Ptr<HostTypeInfo> type;
  if (t.code == TypeCode::Float || t.code == TypeCode::Integer) {
    type = ctx.factory.NewTypeInfo();
    rec.Type(type);
  } else {
    type = rec.Type();
  }
  type->TypeCode(t.code);
  if (t.size != 0) type->Size(t.size);
  if (IsNumeric(t.code)) {
    type->ScalingFactor(Tagged::F64(1.0));
    type->DisplayFormat("%G");
    type->EditFormat("%G");
    type->Unnamed(0);
    if (t.display) type->DisplayFormat(*t.display);
    if (t.edit) type->EditFormat(*t.edit);
    if (t.min) type->MinValue(0, Constant(*t.min));
    if (t.max) type->MaxValue(0, Constant(*t.max));
    if (t.scaling != 1.0) type->ScalingFactor(Tagged::F64(t.scaling));
  } else if (t.code == TypeCode::Enumerated) {
    type->MaxEnumValue(t.max_enum);
    AddEntries(t, ctx, *type);
    if (t.copied) AddCopied(t, ctx, *type);
  } else if (t.code == TypeCode::BitEnumerated) {
    type->MaxBitMask(t.max_enum);
    AddBits(t, ctx, *type);
    if (t.copied) AddCopied(t, ctx, *type);
  } else if (t.code == TypeCode::Index) {
    FillIndex(t, ctx, *type);
  }
}

}  // namespace

// Rows that are not described write nothing. Only the unit and the action lists swap places, when
// the unit asks to follow the actions.
void Describe(const Desc& d, const Ctx& ctx, HostVariable& rec) {
  if (!d.described()) return;
  WriteValidity(d, ctx, rec);
  WriteClass(d, ctx, rec);
  if (d.label) rec.Label(*d.label);
  if (d.help) rec.Help(*d.help);
  WriteHandling(d, ctx, rec);
  if (d.unit.after_actions()) {
    WriteActions(d, ctx, rec);
    WriteUnit(d, ctx, rec);
  } else {
    WriteUnit(d, ctx, rec);
    WriteActions(d, ctx, rec);
  }
  WriteType(d, ctx, rec);
}

// Rewrites only validity, leaving class, handling, unit, actions and type as Describe last wrote
// them.
void Validity(const Desc& d, const Ctx& ctx, HostVariable& rec) {
  if (!d.described()) return;
  WriteValidity(d, ctx, rec);
}

}  // namespace kvx::var
