#include "platform/TextFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "text/TextUtil.h"

namespace {

// Windows ERROR_READ_FAULT: the device could not be read. The POSIX EIO is 5, which would
// otherwise read "File access denied".
constexpr int kReadFault = 30;

// The Windows error code that matches a POSIX errno, for the texts of EInOutError.
int WindowsCodeOf(int error)
{
    switch (error) {
    case ENOENT: return EInOutError::kFileNotFound;
    case ENOTDIR: return EInOutError::kPathNotFound;
    case EMFILE:
    case ENFILE: return EInOutError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return EInOutError::kAccessDenied;
    case EIO: return kReadFault;
    default: return error;
    }
}

bool DirectoryOfExists(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string(".")
                                  : slash == 0               ? std::string("/")
                                                             : path.substr(0, slash);
    struct stat info {};
    return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A missing file is "File not found" in an existing directory, "Invalid filename" otherwise.
int OpenErrorCode(int error, const std::string& path)
{
    if (error == ENOENT && !DirectoryOfExists(path))
        return EInOutError::kPathNotFound;
    return WindowsCodeOf(error);
}

bool IsNumberChar(char c)
{
    return static_cast<unsigned char>(c) > 32;
}

}  // namespace

TTextFile::THandle::~THandle()
{
    if (FValue >= 0)
        ::close(FValue);
}

TTextFile::TTextFile(const std::string& path, std::size_t bufferSize)
    : FBufferSize(std::max<std::size_t>(bufferSize, 1))
{
    FBuffer = std::make_unique_for_overwrite<char[]>(FBufferSize);
    FNumber.reserve(kMaxNumberLength);

    int handle;
    do
        handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (handle < 0 && errno == EINTR);
    if (handle < 0)
        throw EInOutError(OpenErrorCode(errno, path));
    FHandle.FValue = handle;

    // Linux opens a directory for reading; reading it fails. Windows refuses to open it.
    struct stat info {};
    if (::fstat(handle, &info) != 0)
        throw EInOutError(WindowsCodeOf(errno));
    if (S_ISDIR(info.st_mode))
        throw EInOutError(EInOutError::kAccessDenied);
}

TTextFile::~TTextFile() = default;

bool TTextFile::Fill()
{
    if (FEndOfFile)
        return false;
    ssize_t count;
    do
        count = ::read(FHandle.FValue, FBuffer.get(), FBufferSize);
    while (count < 0 && errno == EINTR);
    if (count < 0)
        throw EInOutError(WindowsCodeOf(errno));
    if (count == 0) {
        FEndOfFile = true;  // a pipe or terminal is not asked again
        return false;
    }
    FPos = 0;
    FCount = static_cast<std::size_t>(count);
    return true;
}

bool TTextFile::SkipSeparators()
{
    for (;;) {
        if (FPos == FCount && !Fill())
            return false;
        for (; FPos < FCount; ++FPos) {
            const char c = FBuffer[FPos];
            if (IsNumberChar(c))
                return true;
            if (c == kEndOfData)
                return false;
        }
    }
}

double TTextFile::ReadNumber()
{
    if (!SkipSeparators())
        return 0.0;

    // The number ends at a separator, at character 26, at the end of the file or after its
    // 64th character; it may run on into the next block.
    const char* const begin = FBuffer.get() + FPos;
    const std::size_t room = std::min(FCount - FPos, kMaxNumberLength);
    std::size_t length = 0;
    while (length < room && IsNumberChar(begin[length]))
        ++length;
    // The common case: a plain decimal number that ends within the buffer, parsed where it is.
    double value = 0.0;
    if (FPos + length < FCount && length < kMaxNumberLength &&
        TextUtil::TryParsePlainDecimal(begin, begin + length, value)) {
        FPos += length;
        return value;
    }
    FNumber.assign(begin, length);
    FPos += length;
    if (FPos == FCount && length < kMaxNumberLength)
        ReadRestOfNumber();

    if (!TextUtil::TryParseFloat(FNumber, value))
        throw EInOutError(EInOutError::kInvalidNumericInput);
    return value;
}

void TTextFile::ReadRestOfNumber()
{
    while (FNumber.size() < kMaxNumberLength && Fill()) {
        const std::size_t room = std::min(FCount, kMaxNumberLength - FNumber.size());
        std::size_t length = 0;
        while (length < room && IsNumberChar(FBuffer[length]))
            ++length;
        FNumber.append(FBuffer.get(), length);
        FPos = length;
        if (FPos < FCount)
            return;  // it ended within this block
    }
}

void TTextFile::SkipLine()
{
    for (;;) {
        if (FPos == FCount && !Fill())
            return;
        const char* const begin = FBuffer.get();
        const char* p = begin + FPos;
        const char* const end = begin + FCount;
        while (p != end && *p != kCarriageReturn && *p != kEndOfData)
            ++p;
        FPos = static_cast<std::size_t>(p - begin);
        if (p == end)
            continue;
        if (*p == kEndOfData)
            return;
        ++FPos;  // the CR, and its LF when one follows, also in the next block
        if ((FPos < FCount || Fill()) && FBuffer[FPos] == kLineFeed)
            ++FPos;
        return;
    }
}
