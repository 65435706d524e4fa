/*
 * Connects the host's data-model interface to the item tables. Each Init call registers one kind
 * of item with the host's component model. Each Compute call looks an item up by name and runs
 * that kind's routine on the record the host passes in. Lookups use the per-kind index and row
 * tables from the catalog, and each routine gets a context built from the call's kernel and model.
 * Kinds with no table here return the record unchanged, and method bodies are run by name through
 * the routing code.
 */
#include "frame/dd_data_model.h"

#include "common/context.h"
#include "frame/catalog.h"
#include "methods/routing.h"

namespace kvx::frame {

namespace {

// Registers one kind's items in list order: a new record and a new reference
// per item; commands and relations also go into their host list, before the
// record gets its reference; then the record joins the item collection.
template <class Record, class Rows>
void Register(HostComponentModel& cm, const Rows& rows, std::int32_t kind,
              Ptr<Record> (HostFactory::*create)(), HostRefList* list) {
  HostFactory& factory = cm.Factory();
  for (const auto* row : rows) {
    Ptr<Record> record = (factory.*create)();
    Ptr<HostItemRef> ref = factory.NewItemRef();
    // The reference carries the row's name and kind; that name is the key Dispatch later looks up
    // in the same kind's index.
    ref->Init(row->name, kind);
    if (list != nullptr) list->Add(ref, ListPos::Append, 0);
    record->Ref(ref);
    cm.Items()->Add(record->AsItem());
  }
}

// Runs the routine of the named item on the record, if the name is
// registered; an unknown name leaves the record as it came.
template <class Record, class Index, class Rows, class Routine>
Ptr<Record> Dispatch(HostKernel& k, HostComponentModel& cm, std::string_view name, Ptr<Record>& obj,
                     const Index& index, const Rows& rows, Routine routine) {
  if (const auto* row = Lookup(index, rows, name)) {
    const Ctx ctx(k, cm);
    // The routine receives the record itself, so whatever it sets is visible through obj after the
    // call.
    routine(*row, ctx, *obj);
  }
  // The same pointer is returned whether or not the name was found, so a caller cannot tell a
  // found name from an unknown one by the result.
  return obj;
}

}  // namespace

// Only InitCommands and InitRelations use the two host lists; the other kinds are registered as
// items only.
void DDDataModel::InitVariables(Model& cm, HostRefList&, HostRefList&) const {
  Register(cm, kVariables, ItemKind::Variable, &HostFactory::NewVariable, nullptr);
}
void DDDataModel::InitMenus(Model& cm, HostRefList&, HostRefList&) const {
  Register(cm, kMenus, ItemKind::Menu, &HostFactory::NewMenu, nullptr);
}
void DDDataModel::InitMethods(Model& cm, HostRefList&, HostRefList&) const {
  Register(cm, kMethods, ItemKind::Method, &HostFactory::NewMethod, nullptr);
}
// No edit displays are registered, so the host receives none from this component.
void DDDataModel::InitEditDisplays(Model&, HostRefList&, HostRefList&) const {}
void DDDataModel::InitArrays(Model& cm, HostRefList&, HostRefList&) const {
  Register(cm, kArrays, ItemKind::Array, &HostFactory::NewItemArray, nullptr);
}
void DDDataModel::InitCollections(Model& cm, HostRefList&, HostRefList&) const {
  Register(cm, kCollections, ItemKind::Collection, &HostFactory::NewCollection, nullptr);
}
void DDDataModel::InitCommands(Model& cm, HostRefList& commands, HostRefList&) const {
  Register(cm, kCommands, ItemKind::Command, &HostFactory::NewCommand, &commands);
}
void DDDataModel::InitRelations(Model& cm, HostRefList&, HostRefList& relations) const {
  Register(cm, kRelations, ItemKind::Relation, &HostFactory::NewRelation, &relations);
}

Ptr<HostVariable> DDDataModel::ComputeVarAttrs(Kernel& k, Model& cm, std::string_view name,
                                               Ptr<HostVariable>& obj) const {
  return Dispatch(k, cm, name, obj, kVariableIndex, kVariables, var::Describe);
}

// The whole attribute routine runs, not only its type part.
Ptr<HostVariable> DDDataModel::ComputeVarType(Kernel& k, Model& cm, std::string_view name,
                                              Ptr<HostVariable>& obj) const {
  return ComputeVarAttrs(k, cm, name, obj);
}

Truth DDDataModel::ComputeVarValidity(Kernel& k, Model& cm, std::string_view name,
                                      Ptr<HostVariable>& obj) const {
  // Runs the validity routine on the record and then reads the flag from it; for an unknown name
  // this is whatever validity the record already held.
  return Dispatch(k, cm, name, obj, kVariableIndex, kVariables, var::Validity)->Validity();
}

Ptr<HostMenu> DDDataModel::ComputeMenuAttrs(Kernel& k, Model& cm, std::string_view name,
                                            Ptr<HostMenu>& obj) const {
  return Dispatch(k, cm, name, obj, kMenuIndex, kMenus, menu::Describe);
}

Ptr<HostMethod> DDDataModel::ComputeMethodAttrs(Kernel& k, Model& cm, std::string_view name,
                                                Ptr<HostMethod>& obj) const {
  return Dispatch(k, cm, name, obj, kMethodIndex, kMethods, method::Describe);
}

// No method has a validity condition: the record's validity is reported as
// it stands.
Truth DDDataModel::ComputeMethodValidity(Kernel&, Model&, std::string_view, Ptr<HostMethod>& obj) const {
  return obj->Validity();
}

// Edit displays, unit specifiers and write-as-one specifiers have no table here, so each of these
// calls returns the record as passed.
Ptr<HostObject> DDDataModel::ComputeEditDisplayAttrs(Kernel&, Model&, std::string_view,
                                                     Ptr<HostObject>& obj) const {
  return obj;
}

Ptr<HostItemArray> DDDataModel::ComputeArrayAttrs(Kernel& k, Model& cm, std::string_view name,
                                                  Ptr<HostItemArray>& obj) const {
  return Dispatch(k, cm, name, obj, kArrayIndex, kArrays, arr::Describe);
}

Ptr<HostCollection> DDDataModel::ComputeCollectionAttrs(Kernel& k, Model& cm, std::string_view name,
                                                        Ptr<HostCollection>& obj) const {
  return Dispatch(k, cm, name, obj, kCollectionIndex, kCollections, coll::Describe);
}

Ptr<HostCommand> DDDataModel::ComputeCmdAttrs(Kernel& k, Model& cm, std::string_view name,
                                              Ptr<HostCommand>& obj) const {
  return Dispatch(k, cm, name, obj, kCommandIndex, kCommands, cmd::Describe);
}

// Refresh specifiers are relation records, so the name is looked up among the relation rows.
Ptr<HostRelation> DDDataModel::ComputeRefreshSpecifier(Kernel& k, Model& cm, std::string_view name,
                                                       Ptr<HostRelation>& obj) const {
  return Dispatch(k, cm, name, obj, kRelationIndex, kRelations, rel::Describe);
}

Ptr<HostObject> DDDataModel::ComputeUnitSpecifier(Kernel&, Model&, std::string_view,
                                                  Ptr<HostObject>& obj) const {
  return obj;
}

Ptr<HostObject> DDDataModel::ComputeWriteAsOneSpecifier(Kernel&, Model&, std::string_view,
                                                        Ptr<HostObject>& obj) const {
  return obj;
}

// Here the item is passed as an integer rather than a record, and in_abort is handed on by
// reference to the routing code.
void DDDataModel::ExecuteMethodBody(Kernel& k, Model& cm, std::string_view name, std::int32_t obj,
                                    Truth& in_abort) const {
  method::Run(Ctx(k, cm), name, obj, in_abort);
}

// Each call returns a new, empty collection, so callers never share one.
std::shared_ptr<GeneralCollection> DDDataModel::GetCompilerAttrs() const {
  return std::make_shared<GeneralCollection>();
}

}  // namespace kvx::frame
