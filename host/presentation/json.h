// The JSON form of records, tagged values and the identity, exactly as
// ddhost prints them. Keys keep the documented order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/core/records.h"
#include "host/core/session.h"

namespace kvx::host {

using Json = nlohmann::ordered_json;
using Lines = std::vector<std::string>;

// {"u8": 3}, {"i16": 254}, {"i32": 2917}, {"f64": -1e21}, {"text": "..."},
// {"bool": true}; the empty value is null.
Json TaggedJson(const Tagged& value);
// {"name": ..., "kind": ...}, or null for nothing.
Json RefJson(const Ptr<ItemRef>& ref);

Json TypeJson(const TypeInfo& type);
Json VariableJson(const Variable& v, const Lines& log);
Json MenuJson(const Menu& m, const Lines& log);
Json MethodJson(const Method& m, bool validity, const Lines& log);
Json CommandJson(const Command& c, const Lines& log);
Json RelationJson(const Relation& r, const Lines& log);
Json ArrayJson(const ItemArray& a, const Lines& log);
Json CollectionJson(const Collection& c, const Lines& log);

// The record of a request, by its kind; with `with_trace` also its journal
// as "trace".
Json OutcomeJson(const Outcome& outcome, bool with_trace);

Json IdentityJson(const Identity& id);

// One JSON document as text; invalid UTF-8 in texts is replaced, never fatal.
std::string DumpJson(const Json& doc);

}  // namespace kvx::host
