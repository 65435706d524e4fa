// The view models of `ddhost web`: what the page shows of a variable (its
// line, and what an edit of it may be) and of the methods.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/session.h"
#include "host/link/descriptions.h"
#include "host/presentation/json.h"

namespace kvx::ddhost {

// A variable's line as the page shows it: name, label, valid, readOnly,
// raw, value, unreadable, unit.
host::Json VariableLine(host::Descriptions& d, host::Session& session, const std::string& name,
                        const std::string& lang);

// What an edit of the variable may be, added to `j`: the kind of input,
// the entries, the range, the length.
void EditShape(host::Descriptions& d, const std::string& name, const std::string& lang, host::Json& j);

// The line and the shape together: a variable as a prompt or the variable
// view shows it.
host::Json VariableView(host::Descriptions& d, host::Session& session, const std::string& name,
                        const std::string& lang);

// The valid methods, with their labels.
host::Json MethodsJson(host::Session& session, const std::string& lang);

// A registered item of `kind`, or an error NotFound (404) naming `what` it is not.
void RequireKind(host::Session& session, const std::string& name, std::int32_t kind, std::string_view what);

}  // namespace kvx::ddhost
