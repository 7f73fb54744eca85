// The game's callback-list types: subscribe appends, raising calls every callback in order.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Event.h"

namespace eng {
// A declaration is enough here, because the aliases below name GameObject only through a pointer.
class GameObject;
}

using ED_Void = eng::Event<>;
using ED_Void_I = eng::Event<std::int32_t>;
using ED_Void_B = eng::Event<bool>;
using ED_Void_F = eng::Event<float>;
using ED_Void_S = eng::Event<std::string>;
using ED_Bool_I = eng::ReturnEvent<bool, std::int32_t>;
using ED_Void_Go = eng::Event<eng::GameObject*>;
using ED_Void_Go_I = eng::Event<eng::GameObject*, std::int32_t>;
using ED_Void_Bool_I = eng::Event<bool, std::int32_t>;
// Aliases make no new type: ED_1Param<float> and ED_Void_F are both eng::Event<float>, so a value
// of one can be passed as the other, and overloads cannot tell them apart.
template <typename A>
using ED_1Param = eng::Event<A>;
template <typename A, typename B>
using ED_2Param = eng::Event<A, B>;
template <typename A, typename B, typename C>
using ED_3Param = eng::Event<A, B, C>;
template <typename A, typename B, typename C, typename D>
using ED_4Param = eng::Event<A, B, C, D>;
template <typename A, typename B, typename C, typename D, typename E>
using ED_5Param = eng::Event<A, B, C, D, E>;
// In the _Return forms the result type comes first and the number counts parameters only:
// ED_1Param_Return<bool, std::int32_t> is the same type as ED_Bool_I.
template <typename R>
using ED_0Param_Return = eng::ReturnEvent<R>;
template <typename R, typename A>
using ED_1Param_Return = eng::ReturnEvent<R, A>;
template <typename R, typename A, typename B>
using ED_2Param_Return = eng::ReturnEvent<R, A, B>;
template <typename R, typename A, typename B, typename C>
using ED_3Param_Return = eng::ReturnEvent<R, A, B, C>;
// Takes five type arguments: the result, then four parameters.
template <typename R, typename A, typename B, typename C, typename D>
using ED_4Param_Return = eng::ReturnEvent<R, A, B, C, D>;
