#include <corvantis/script/Object.h>
#include <corvantis/script/TypeInfo.h>
#include <engine/errors.h>

namespace Corvantis::Script {

Object::~Object() = default;

std::string Object::ToString() const { return GetType().FullName(); }

Object* ListBase::ObjectAt(std::size_t) const { return nullptr; }

// The overrides take the object over, hence by value.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void ListBase::AddObject(ObjectPtr) {
    throw Engine::InvalidOperationError("the list " + GetType().FullName() + " holds no objects");
}

}  // namespace Corvantis::Script
