// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own messages about loading, shared by the window program and varn-track.
// A two-line message has its lines joined by CR LF.
#pragma once

namespace Messages {

inline constexpr const char* kNoStartTime =
    "Ошибка определения времени начала сопровождения!\r\nРасчет координат Солнца невозможен";
inline constexpr const char* kNoSettings =
    "Ошибка загрузки INI-файла\r\nРасчет координат Солнца невозможен";
inline constexpr const char* kNotLoaded = "Ошибка!";

}  // namespace Messages
