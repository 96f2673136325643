// SPDX-License-Identifier: GPL-3.0-or-later
// The number stream's two ways of reading a number (TTextFile::ReadNumber) on any file
// contents: a plain decimal number that ends within the read buffer is parsed where it is
// (TextUtil::TryParsePlainDecimal), every other one is copied and read by TryParseFloat's full
// rules.
//
// Checked:
// - the default buffer reads, number for number and bit for bit, what a buffer of one
//   character reads (where every number reaches the end of its buffer and so takes the full
//   rules), and ends with the same error;
// - wherever the plain-decimal parse accepts a run of characters, TryParseFloat reads the same
//   value from it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/Errors.h"
#include "platform/TextFile.h"
#include "text/TextUtil.h"

namespace {

// Enough numbers to cover any input the fuzzer makes, bounded so that a run stays short.
constexpr std::size_t kMaxNumbers = 4096;

struct TNumbers {
    std::vector<double> Values;
    std::string Error;

    bool operator==(const TNumbers& other) const
    {
        const auto same = [](double a, double b) {
            return std::memcmp(&a, &b, sizeof a) == 0;  // bit for bit, minus zero included
        };
        return Error == other.Error && std::equal(Values.begin(), Values.end(),
                                                  other.Values.begin(), other.Values.end(), same);
    }
};

TNumbers ReadNumbers(const std::string& path, std::size_t bufferSize)
{
    TNumbers numbers;
    try {
        TTextFile file(path, bufferSize);
        while (!file.Eof() && numbers.Values.size() < kMaxNumbers)
            numbers.Values.push_back(file.ReadNumber());
    } catch (const EInOutError& error) {
        numbers.Error = error.what();
    }
    return numbers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static Fuzz::TMemoryFile file("NumberStream");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = file.Write(bytes);

    const TNumbers inPlace = ReadNumbers(path, TTextFile::kDefaultBufferSize);
    const TNumbers fullRules = ReadNumbers(path, 1);
    FUZZ_CHECK(inPlace == fullRules,
               Fuzz::Quoted(bytes) + ": " + std::to_string(inPlace.Values.size()) + " numbers in " +
                   "place, " + std::to_string(fullRules.Values.size()) + " by the full rules");

    double plain = 0, full = 0;
    if (TextUtil::TryParsePlainDecimal(bytes.data(), bytes.data() + bytes.size(), plain)) {
        FUZZ_CHECK(TextUtil::TryParseFloat(std::string(bytes), full) &&
                       std::memcmp(&plain, &full, sizeof plain) == 0,
                   Fuzz::Quoted(bytes) + " parses differently in place");
    }
    return 0;
}
