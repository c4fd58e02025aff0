/*
 * Defines the descriptor interface through which the code tools refer to script types, and a final
 * implementation that wraps one registry type pointer. Callers pass descriptors as raw IType
 * pointers and reach the actual class data, such as fields and methods, through TypeForCLR.
 * SystemType also carries a field list that the code tool fills in from outside, so a descriptor
 * gains state after construction even though its property getters are const.
 */
#pragma once
// IType: the code tools' type descriptor. SystemType is the thin form over a registry
// type: it answers TypeForCLR and leaves every other property at its default (empty
// names, no base, not generic); the code tool builds its field list.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <corvantis/script/TypeInfo.h>

namespace Corvantis {

class IType {
public:
    IType() = default;
    // Descriptors are handed around by address and one of them carries a cached field list, so a
    // copy would be a second identity for the same type.
    IType(const IType&) = delete;
    IType& operator=(const IType&) = delete;
    // Must be virtual, because the code tool keeps its descriptors as unique_ptr<IType> and
    // deletes them through this base.
    virtual ~IType() = default;

    virtual bool IsGenericInstance() const = 0;
    virtual std::vector<std::pair<std::string, IType*>> GenericArguments() const = 0;
    virtual const Script::TypeInfo* TypeForCLR() const = 0;
    virtual const Script::TypeInfo* ReflectionType() const = 0;
    virtual IType* BaseType() const = 0;
    virtual std::vector<IType*> Implements() const = 0;
    virtual IType* ByRefType() const = 0;
    virtual IType* ArrayType() const = 0;
    virtual std::string FullName() const = 0;
    virtual std::string Name() const = 0;
    virtual bool IsArray() const = 0;
    virtual std::int32_t ArrayRank() const = 0;
    virtual bool IsValueType() const = 0;
    virtual bool IsDelegate() const = 0;
    virtual bool IsPrimitive() const = 0;
    virtual bool IsByRef() const = 0;
    virtual bool IsInterface() const = 0;
    virtual IType* ElementType() const = 0;
    virtual bool HasGenericParameter() const = 0;
    virtual bool IsGenericParameter() const = 0;
    virtual std::int32_t GetFieldIndex(const std::string& token) const = 0;
    virtual bool CanAssignTo(const IType* type) const = 0;
    // The Make functions return shared ownership, unlike the property getters, whose raw pointers
    // leave ownership elsewhere.
    virtual std::shared_ptr<IType> MakeGenericInstance(
        const std::vector<std::pair<std::string, IType*>>& arguments) const = 0;
    virtual std::shared_ptr<IType> MakeByRefType() const = 0;
    virtual std::shared_ptr<IType> MakeArrayType(std::int32_t rank) const = 0;
    virtual IType* FindGenericArgument(const std::string& key) const = 0;
    virtual IType* ResolveGenericType(const IType* contextType) const = 0;

    // For messages.
    virtual std::string ToString() const = 0;
};

class SystemType final : public IType {
public:
    // The pointer is stored without a null check, so TypeForCLR can return null if null was given
    // here.
    explicit SystemType(const Script::TypeInfo* clrType) : clrType(clrType) {}

    bool IsGenericInstance() const override { return false; }
    std::vector<std::pair<std::string, IType*>> GenericArguments() const override { return {}; }
    const Script::TypeInfo* TypeForCLR() const override { return clrType; }
    const Script::TypeInfo* ReflectionType() const override { return nullptr; }
    IType* BaseType() const override { return nullptr; }
    std::vector<IType*> Implements() const override { return {}; }
    IType* ByRefType() const override { return nullptr; }
    IType* ArrayType() const override { return nullptr; }
    // Both names are empty here; code that needs the class name has to take it from TypeForCLR().
    std::string FullName() const override { return {}; }
    std::string Name() const override { return {}; }
    bool IsArray() const override { return false; }
    std::int32_t ArrayRank() const override { return 0; }
    bool IsValueType() const override { return false; }
    bool IsDelegate() const override { return false; }
    bool IsPrimitive() const override { return false; }
    bool IsByRef() const override { return false; }
    bool IsInterface() const override { return false; }
    IType* ElementType() const override { return nullptr; }
    bool HasGenericParameter() const override { return false; }
    bool IsGenericParameter() const override { return false; }
    // Gives 0 whatever the token, so the result says nothing about whether a field exists.
    std::int32_t GetFieldIndex(const std::string&) const override { return 0; }
    // False for every argument, including the descriptor itself.
    bool CanAssignTo(const IType*) const override { return false; }
    std::shared_ptr<IType> MakeGenericInstance(const std::vector<std::pair<std::string, IType*>>&) const override {
        return nullptr;
    }
    std::shared_ptr<IType> MakeByRefType() const override { return nullptr; }
    // The one-dimensional array of clrType (the rank is not used).
    std::shared_ptr<IType> MakeArrayType(std::int32_t rank) const override;
    // Declared only on SystemType, so it cannot be called through an IType pointer.
    std::shared_ptr<IType> MakeArrayType() const { return MakeArrayType(1); }
    IType* FindGenericArgument(const std::string&) const override { return nullptr; }
    IType* ResolveGenericType(const IType*) const override { return nullptr; }
    std::string ToString() const override;

    // Built once by the code tool (GetFieldTypes) and kept.
    bool mFieldTypesBuilt = false;
    // Not owned. An empty list is also the right result for a class without fields, which is why a
    // separate flag records that it was built.
    std::vector<IType*> FieldTypes;

private:
    // Not owned: the registry type must outlive this descriptor.
    const Script::TypeInfo* clrType;
};

}  // namespace Corvantis
