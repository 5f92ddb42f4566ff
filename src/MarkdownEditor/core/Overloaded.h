#pragma once

namespace kelvo {

// One visitor out of several lambdas, for std::visit:
//   std::visit(Overloaded { [](const A &) { … }, [](const B &) { … } }, value);
template<class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template<class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace kelvo
