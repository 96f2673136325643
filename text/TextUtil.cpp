#include "text/TextUtil.h"

namespace TextUtil {
std::string FileNameNoExt(const std::string& path) { return path; }
int LastSubstrPos(const std::string&, const std::string& s) { return int(s.size()) + 1; }
int LastCharPos(char, const std::string&) { return 0; }
bool TryParseFloat(const std::string&, double& value) { value = 0; return false; }
std::string FloatToFixed(double, int, int) { return {}; }
bool TryStrToInt(const std::string&, int32_t&) { return false; }
}  // namespace TextUtil
