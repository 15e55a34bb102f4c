#pragma once
// Operations: the named, argument-light member functions that timers and widget bindings call.
// A component lists its operations once, in `operations()`, with ZV_OP:
//
//     Operations operations() const override {
//         static const Operation ops[] = {ZV_OP(Player, PlayerBurst01), ZV_OP(Player, Lives)};
//         return ops;
//     }
//
// Timers find an operation by its name on their own component; buttons, sliders and input fields
// find it on the component their binding names. Return values are ignored.

#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace zv {

class Component;

/// What a caller hands to an operation: sliders give a number, input fields a text.
struct OpArg {
    float number = 0;
    std::string_view text;
};

/// One named operation of a component class.
struct Operation {
    std::string_view name;
    void (*call)(Component&, const OpArg&) = nullptr;
};

using Operations = std::span<const Operation>;

namespace detail {
template <class M> struct MemberOf;
template <class C, class R, class... A> struct MemberOf<R (C::*)(A...)> { using Class = C; };

template <auto Method> void callOperation(Component& c, const OpArg& arg) {
    using Class = typename MemberOf<decltype(Method)>::Class;
    auto& self = static_cast<Class&>(c);
    if constexpr (std::is_invocable_v<decltype(Method), Class&>)
        (self.*Method)();
    else if constexpr (std::is_invocable_v<decltype(Method), Class&, float>)
        (self.*Method)(arg.number);
    else if constexpr (std::is_invocable_v<decltype(Method), Class&, std::string>)
        (self.*Method)(std::string(arg.text));
    else
        static_assert(sizeof(Class) == 0, "operations take nothing, a number or a text");
}
} // namespace detail

/// Operation for a member function; prefer the ZV_OP macro, which spells the name once.
template <auto Method> constexpr Operation makeOperation(std::string_view name) {
    return Operation{name, &detail::callOperation<Method>};
}

} // namespace zv

/// Lists a member function of `Class` as an operation named after it.
#define ZV_OP(Class, name) ::zv::makeOperation<&Class::name>(#name)
