// SPDX-License-Identifier: GPL-3.0-or-later
// TextUtil::TryStrToInt against a separate reading of the integer syntax: leading spaces, then
// either an optional sign and decimal digits within the signed 32-bit range, or, without a
// sign, "$", "x", "X", "0x" or "0X" and one to eight hexadecimal digits taken as a 32-bit
// pattern. Nothing may follow. A failure leaves the variable as it was.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "text/TextUtil.h"

namespace {

bool AllOf(std::string_view text, bool (*predicate)(char))
{
    for (const char c : text)
        if (!predicate(c))
            return false;
    return true;
}

bool IsDecimal(char c)
{
    return c >= '0' && c <= '9';
}
bool IsHex(char c)
{
    return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<int32_t> Expected(std::string_view text)
{
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    if (text.empty())
        return std::nullopt;

    std::string_view hex;
    bool isHex = true;
    if (text[0] == '$' || text[0] == 'x' || text[0] == 'X')
        hex = text.substr(1);
    else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        hex = text.substr(2);
    else
        isHex = false;
    if (isHex) {
        if (hex.empty() || hex.size() > 8 || !AllOf(hex, IsHex))
            return std::nullopt;
        uint32_t pattern = 0;
        std::from_chars(hex.data(), hex.data() + hex.size(), pattern, 16);
        int32_t value;
        std::memcpy(&value, &pattern, sizeof value);
        return value;
    }

    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !AllOf(text, IsDecimal))
        return std::nullopt;
    // Digits as an unsigned magnitude; more than 64 bits is out of range anyway.
    uint64_t magnitude = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), magnitude).ec != std::errc())
        return std::nullopt;
    const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
    if (magnitude > limit)
        return std::nullopt;
    return negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    constexpr int32_t kUntouched = -123456789;
    int32_t value = kUntouched;
    const bool ok = TextUtil::TryStrToInt(input, value);
    const std::optional<int32_t> expected = Expected(input);

    const auto context = [&] {
        return "input " + Fuzz::Quoted(input) + ", result " + (ok ? "true" : "false") + ", value " +
               std::to_string(value) + ", expected " +
               (expected ? std::to_string(*expected) : std::string("failure"));
    };
    FUZZ_CHECK(ok == expected.has_value(), context());
    FUZZ_CHECK(ok ? value == *expected : value == kUntouched, context());
    return 0;
}
