// The data-model class: registers every item with the host and fills an
// item's record on request, finding the item's description by its name.
#pragma once

#include "model/interfaces.h"

namespace kvx::frame {

class DDDataModel final : public IDDDataModel {
 public:
  // Every Init takes both host lists so that all kinds share one signature; InitCommands fills
  // commands, InitRelations fills relations, and the rest leave both untouched.
  void InitVariables(Model& cm, HostRefList& commands, HostRefList& relations) const override;
  void InitMenus(Model& cm, HostRefList& commands, HostRefList& relations) const override;
  void InitMethods(Model& cm, HostRefList& commands, HostRefList& relations) const override;
  void InitEditDisplays(Model& cm, HostRefList& commands, HostRefList& relations) const override;
  void InitArrays(Model& cm, HostRefList& commands, HostRefList& relations) const override;
  void InitCollections(Model& cm, HostRefList& commands, HostRefList& relations) const override;
  void InitCommands(Model& cm, HostRefList& commands, HostRefList& relations) const override;
  void InitRelations(Model& cm, HostRefList& commands, HostRefList& relations) const override;

  // The Compute calls take the host's record by reference, fill it in place when the name belongs
  // to a registered item of that kind, and return the same record.
  Ptr<HostVariable> ComputeVarAttrs(Kernel& k, Model& cm, std::string_view name,
                                    Ptr<HostVariable>& obj) const override;
  // Gives the same result as ComputeVarAttrs, because it runs the full attribute routine.
  Ptr<HostVariable> ComputeVarType(Kernel& k, Model& cm, std::string_view name,
                                   Ptr<HostVariable>& obj) const override;
  // Returns the record's validity after the variable's validity routine has run on it.
  Truth ComputeVarValidity(Kernel& k, Model& cm, std::string_view name,
                           Ptr<HostVariable>& obj) const override;
  Ptr<HostMenu> ComputeMenuAttrs(Kernel& k, Model& cm, std::string_view name,
                                 Ptr<HostMenu>& obj) const override;
  Ptr<HostMethod> ComputeMethodAttrs(Kernel& k, Model& cm, std::string_view name,
                                     Ptr<HostMethod>& obj) const override;
  // Reports the method record's current validity without running any routine.
  Truth ComputeMethodValidity(Kernel& k, Model& cm, std::string_view name,
                              Ptr<HostMethod>& obj) const override;
  // Returns the record unchanged, since there is no edit-display table.
  Ptr<HostObject> ComputeEditDisplayAttrs(Kernel& k, Model& cm, std::string_view name,
                                          Ptr<HostObject>& obj) const override;
  Ptr<HostItemArray> ComputeArrayAttrs(Kernel& k, Model& cm, std::string_view name,
                                       Ptr<HostItemArray>& obj) const override;
  Ptr<HostCollection> ComputeCollectionAttrs(Kernel& k, Model& cm, std::string_view name,
                                             Ptr<HostCollection>& obj) const override;
  Ptr<HostCommand> ComputeCmdAttrs(Kernel& k, Model& cm, std::string_view name,
                                   Ptr<HostCommand>& obj) const override;
  // Works on relation records, using the relation tables.
  Ptr<HostRelation> ComputeRefreshSpecifier(Kernel& k, Model& cm, std::string_view name,
                                            Ptr<HostRelation>& obj) const override;
  // Both specifier calls return the record unchanged.
  Ptr<HostObject> ComputeUnitSpecifier(Kernel& k, Model& cm, std::string_view name,
                                       Ptr<HostObject>& obj) const override;
  Ptr<HostObject> ComputeWriteAsOneSpecifier(Kernel& k, Model& cm, std::string_view name,
                                             Ptr<HostObject>& obj) const override;
  // Runs the named method; obj is an integer here rather than a record, and in_abort is passed
  // through to the method code.
  void ExecuteMethodBody(Kernel& k, Model& cm, std::string_view name, std::int32_t obj,
                         Truth& in_abort) const override;
  // Returns a fresh, empty collection on every call.
  std::shared_ptr<GeneralCollection> GetCompilerAttrs() const override;
};

}  // namespace kvx::frame
