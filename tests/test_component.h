// The base of the small components that tests write to drive the host
// through cases the real component never makes (cycles, holes, failures):
// every operation registers nothing, fills nothing and hands the record
// back, a validity is what the record holds; a test overrides only what
// its case needs.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "model/factory.h"
#include "model/interfaces.h"

namespace kvx::test {

// A test subclass overrides only the hooks its case needs. The Init hooks leave the model and both
// reference lists untouched. The attribute and specifier hooks return the record they were given,
// so the host sees each record exactly as it already stands.
class TestComponentBase : public IDDDataModel {
 public:
  // Because no Init hook registers anything, a model built on this base alone holds no items until
  // a subclass calls Register.
  void InitVariables(Model&, HostRefList&, HostRefList&) const override {}
  void InitMenus(Model&, HostRefList&, HostRefList&) const override {}
  void InitMethods(Model&, HostRefList&, HostRefList&) const override {}
  void InitEditDisplays(Model&, HostRefList&, HostRefList&) const override {}
  void InitArrays(Model&, HostRefList&, HostRefList&) const override {}
  void InitCollections(Model&, HostRefList&, HostRefList&) const override {}
  void InitCommands(Model&, HostRefList&, HostRefList&) const override {}
  void InitRelations(Model&, HostRefList&, HostRefList&) const override {}

  Ptr<HostVariable> ComputeVarAttrs(Kernel&, Model&, std::string_view,
                                    Ptr<HostVariable>& obj) const override {
    return obj;
  }
  // The type is part of the attributes.
  Ptr<HostVariable> ComputeVarType(Kernel& k, Model& cm, std::string_view name,
                                   Ptr<HostVariable>& obj) const override {
    // This goes through the virtual ComputeVarAttrs, so a subclass that overrides only the
    // attributes hook changes the type result too.
    return ComputeVarAttrs(k, cm, name, obj);
  }
  Truth ComputeVarValidity(Kernel&, Model&, std::string_view, Ptr<HostVariable>& obj) const override {
    // The validity is whatever the record already holds; obj is dereferenced, so it must not be
    // null.
    return obj->Validity();
  }
  Ptr<HostMenu> ComputeMenuAttrs(Kernel&, Model&, std::string_view, Ptr<HostMenu>& obj) const override {
    return obj;
  }
  Ptr<HostMethod> ComputeMethodAttrs(Kernel&, Model&, std::string_view, Ptr<HostMethod>& obj) const override {
    return obj;
  }
  Truth ComputeMethodValidity(Kernel&, Model&, std::string_view, Ptr<HostMethod>& obj) const override {
    return obj->Validity();
  }
  Ptr<HostObject> ComputeEditDisplayAttrs(Kernel&, Model&, std::string_view,
                                          Ptr<HostObject>& obj) const override {
    return obj;
  }
  Ptr<HostItemArray> ComputeArrayAttrs(Kernel&, Model&, std::string_view,
                                       Ptr<HostItemArray>& obj) const override {
    return obj;
  }
  Ptr<HostCollection> ComputeCollectionAttrs(Kernel&, Model&, std::string_view,
                                             Ptr<HostCollection>& obj) const override {
    return obj;
  }
  Ptr<HostCommand> ComputeCmdAttrs(Kernel&, Model&, std::string_view, Ptr<HostCommand>& obj) const override {
    return obj;
  }
  Ptr<HostRelation> ComputeRefreshSpecifier(Kernel&, Model&, std::string_view,
                                            Ptr<HostRelation>& obj) const override {
    return obj;
  }
  Ptr<HostObject> ComputeUnitSpecifier(Kernel&, Model&, std::string_view,
                                       Ptr<HostObject>& obj) const override {
    return obj;
  }
  Ptr<HostObject> ComputeWriteAsOneSpecifier(Kernel&, Model&, std::string_view,
                                             Ptr<HostObject>& obj) const override {
    return obj;
  }
  // Running a method body does nothing here, and the Truth argument keeps whatever value the
  // caller gave it.
  void ExecuteMethodBody(Kernel&, Model&, std::string_view, std::int32_t, Truth&) const override {}
  std::shared_ptr<GeneralCollection> GetCompilerAttrs() const override {
    // Each call returns a freshly made, default-constructed collection, so no two callers share
    // one.
    return std::make_shared<GeneralCollection>();
  }

 protected:
  // The reference comes from the given factory and is initialized with the name and kind before it
  // is returned.
  static Ptr<HostItemRef> NewRef(HostFactory& f, std::string_view name, std::int32_t kind) {
    auto ref = f.NewItemRef();
    ref->Init(name, kind);
    return ref;
  }
  // Registers a record under a name, as the frame does.
  template <class R>
  static void Register(Model& cm, const Ptr<R>& record, std::string_view name, std::int32_t kind) {
    // The reference is attached before the record enters the model's items, so the record already
    // carries its name and kind when Add sees it.
    record->Ref(NewRef(cm.Factory(), name, kind));
    cm.Items()->Add(record->AsItem());
  }
};

}  // namespace kvx::test
