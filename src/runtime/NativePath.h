#pragma once
// Paths travel through the player as 8-bit ANSI text; the file system wants
// its own encoding (UTF-8 on Linux). Convert only where a file is opened,
// created, listed or deleted.
#include <functional>
#include <string>
#include <string_view>

#include "runtime/Ansi.h"

namespace vl {

// ANSI path -> bytes for the file system calls.
std::string NativePath(std::string_view ansiPath);
// File system bytes -> ANSI path (characters outside the code page become "?").
AnsiString FromNativePath(std::string_view nativePath);

// The host path of a file a publication names, for reading it (pictures,
// cursors, cartoons, sounds, videos): the one path layer's answer once a
// publication is loaded (platform/WinPath.h HostFilePath, which safe mode
// confines: empty for a name it refuses), NativePath before and in programs
// without the player. The libraries below the player read such names
// through this, never through NativePath.
std::string PublicationReadPath(std::string_view ansiName);
using ReadPathMapper = std::function<std::string(std::string_view ansiName)>;
void SetPublicationReadPath(ReadPathMapper mapper);  // nullptr: NativePath

}  // namespace vl
