#pragma once
// What a plug-in file is, told from its first bytes without loading it: a
// shared library this player can load (an ELF library of its own class,
// byte order and machine), an ELF file it cannot (another architecture, an
// executable), a Windows DLL, or no library at all.
#include <string>
#include <string_view>

namespace vl {

enum class TPlugInFileKind { HostLibrary, OtherElf, WindowsDll, NotALibrary };

struct TPlugInFileInfo {
  TPlugInFileKind kind = TPlugInFileKind::NotALibrary;
  std::string description;  // "ELF shared library, x86-64", "Windows DLL, i386" ...
  bool Loads() const { return kind == TPlugInFileKind::HostLibrary; }
};

// `head` is the start of the file: 64 bytes tell an ELF file; a Windows file
// needs its PE header too (at the offset its first 64 bytes give; 4 KiB
// cover the files linkers write).
TPlugInFileInfo ClassifyPlugInFile(std::string_view head);

}  // namespace vl
