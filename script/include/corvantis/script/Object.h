#pragma once
// Object: the base of every instance the script world hands around by reference: script
// classes, list boxes and array boxes. Instances live in shared_ptr (a field, a list
// element or a caller may all hold one).

#include <cstddef>
#include <memory>
#include <string>

#include <corvantis/script/Value.h>

namespace Corvantis::Script {

class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object();
    virtual const TypeInfo& GetType() const = 0;
    // The type's full name unless a class says otherwise.
    virtual std::string ToString() const;
};

// A growable list of one element type; Add is also reachable by name through the type's
// "Add" method.
class ListBase : public Object {
public:
    virtual std::size_t Count() const = 0;
    virtual Value GetItem(std::size_t index) const = 0;  // index < Count(), else range error
    virtual void Add(const Value& value) = 0;            // a value of the wrong kind: argument error
    virtual void Clear() = 0;
    // Lists of script objects: element index (< Count()) without boxing, and the append of
    // an object already known to be of the element type. Other lists hold no objects:
    // nullptr, and AddObject raises an invalid-operation error.
    virtual Object* ObjectAt(std::size_t index) const;
    virtual void AddObject(ObjectPtr object);
};

// A fixed-length array of one element type; it never grows.
class ArrayBase : public Object {
public:
    virtual std::size_t Length() const = 0;
    virtual Value GetItem(std::size_t index) const = 0;               // range-checked
    virtual void SetItem(std::size_t index, const Value& value) = 0;  // range- and kind-checked
};

}  // namespace Corvantis::Script
