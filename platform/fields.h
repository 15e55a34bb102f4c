#pragma once
// Fields declared once: every component lists its references and tunable values in one member,
//
//     void fields(FieldVisitor& v) override { v("explosion", explosion)("speed", speed); }
//
// and whoever needs to walk them (cloning's remap, checks, tools) passes its own visitor. A
// reference that is not listed is caught at the first clone of an object that carries it.

#include "platform/handle.h"
#include "platform/math.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace zv {

struct Sprite;
struct Material;

/// Receives the fields a component declares, by name, in declaration order. Lists and arrays
/// arrive element by element under the list's name; a struct with its own `fields` member arrives
/// as its members.
class FieldVisitor {
public:
    /// A tunable value of one of the kinds a visitor can read or set.
    using Value =
        std::variant<bool*, int*, float*, double*, std::string*, Vec2*, Vec3*, Color*, Sprite*, Material*>;

    virtual ~FieldVisitor() = default;

    /// A reference to an object or a component.
    virtual void reference(std::string_view name, RefBase& ref) = 0;
    /// A tunable value; ignored unless the visitor cares.
    virtual void value(std::string_view /*name*/, Value /*field*/) {}

    /// Declares one field: a `Ref`, a vector or array of them, a tunable value, or a struct with
    /// its own `fields(FieldVisitor&)` member (or a list of those). Returns itself for chaining.
    template <class T> FieldVisitor& operator()(std::string_view name, T& field) {
        if constexpr (std::is_base_of_v<RefBase, T>) {
            reference(name, field);
        } else if constexpr (std::is_constructible_v<Value, T*>) {
            value(name, Value{&field});
        } else if constexpr (requires { field.fields(*this); }) {
            field.fields(*this);
        } else if constexpr (requires {
                                 field.begin();
                                 field.end();
                             }) {
            for (auto& element : field) (*this)(name, element);
        } else {
            static_assert(sizeof(T) == 0,
                          "a field must be a Ref, a value FieldVisitor::Value names, a struct "
                          "with fields(FieldVisitor&), or a list of those");
        }
        return *this;
    }
};

} // namespace zv
