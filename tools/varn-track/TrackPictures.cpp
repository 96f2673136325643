/*
 * Judges picture paths by their extension alone and names a run's picture; IsPicturePath relies on
 * PictureExtension having lowered the letter case.
 */
#include "tools/varn-track/TrackPictures.h"

#include <cctype>

#include "text/TextUtil.h"

namespace VarnTrack {

std::string PictureExtension(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a directory: "out.d/run" has no extension, while
    // "out.d/run.PNG" gives ".png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string extension = path.substr(dot);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string RunPictureName(const std::string& file)
{
    return TextUtil::FileNameNoExt(file) + ".png";
}

bool IsPicturePath(const std::string& path)
{
    const std::string extension = PictureExtension(path);
    return extension == ".png" || extension == ".svg" || extension == ".pdf";
}

}  // namespace VarnTrack
