// SPDX-License-Identifier: GPL-3.0-or-later
// The one helper through which every handler is connected to its signal, so that each runs
// through RunHandler.
#pragma once

#include <functional>
#include <type_traits>

#include <QObject>

#include "ui/RunHandler.h"

namespace Dialogs {

// Connects a signal to a handler through RunHandler. `handler` is a member function of
// `receiver` or any callable; it gets the signal's arguments when it takes them.
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, Receiver* receiver,
                                       Handler handler)
{
    return QObject::connect(sender, signal, receiver, [receiver, handler](auto&&... args) {
        RunHandler([&] {
            if constexpr (std::is_member_function_pointer_v<Handler>) {
                if constexpr (std::is_invocable_v<Handler, Receiver*, decltype(args)...>)
                    std::invoke(handler, receiver, args...);
                else
                    std::invoke(handler, receiver);
            } else {
                if constexpr (std::is_invocable_v<Handler, decltype(args)...>)
                    std::invoke(handler, args...);
                else
                    std::invoke(handler);
            }
        });
    });
}

}  // namespace Dialogs
