#include <corvantis/script/Object.h>
#include <corvantis/script/TypeInfo.h>

namespace Corvantis::Script {

Object::~Object() = default;

std::string Object::ToString() const { return GetType().FullName(); }

}  // namespace Corvantis::Script
