/*
 * Makes array descriptors and readable names for a type descriptor; one without a type gives null
 * and "Null".
 */
#include <corvantis/script/IType.h>

namespace Corvantis {

std::shared_ptr<IType> SystemType::MakeArrayType(std::int32_t) const {
    return clrType ? std::make_shared<SystemType>(&Script::TypeInfo::ArrayOf(*clrType)) : nullptr;
}

std::string SystemType::ToString() const {
    return "Corvantis.SystemType(" + (clrType ? clrType->FullName() : std::string("Null")) + ")";
}

}  // namespace Corvantis
