// Telling a plug-in file apart from its first bytes, without loading it.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <string>

#include "plugins/PlugInFile.h"
#include "support/TestSupport.h"

using namespace vl;

namespace {

// The head of an ELF file of this program's class and byte order with the
// given type and machine.
std::string ElfHead(uint16_t type, uint16_t machine) {
  std::string s(64, '\0');
  std::memcpy(s.data(), ELFMAG, SELFMAG);
  s[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  s[EI_DATA] = ELFDATA2LSB;
  s[EI_NIDENT] = static_cast<char>(type & 0xFF);
  s[EI_NIDENT + 1] = static_cast<char>(type >> 8);
  s[EI_NIDENT + 2] = static_cast<char>(machine & 0xFF);
  s[EI_NIDENT + 3] = static_cast<char>(machine >> 8);
  return s;
}

}  // namespace

TEST(PlugInFile, KindsOfFiles) {
  // The example plug-in, built for this machine, loads.
  const TPlugInFileInfo own = ClassifyPlugInFile(vltest::ReadFileBytes(VL_HELLO_PLUGIN).substr(0, 4096));
  EXPECT_EQ(own.kind, TPlugInFileKind::HostLibrary) << own.description;
  EXPECT_NE(own.description.find("ELF shared library"), std::string::npos);

  const uint16_t other = own.description.find("AArch64") == std::string::npos ? EM_AARCH64 : EM_X86_64;
  std::string dll(0x100, '\0');
  dll.replace(0, 2, "MZ");
  dll[0x3C] = static_cast<char>(0x80);
  dll.replace(0x80, 6, std::string("PE\0\0\x64\x86", 6));
  struct Case {
    std::string head;
    TPlugInFileKind kind;
    const char* says;
  } const cases[] = {
      {ElfHead(ET_DYN, other), TPlugInFileKind::OtherElf, "ELF shared library"},
      {ElfHead(ET_EXEC, EM_X86_64), TPlugInFileKind::OtherElf, "not a shared library"},
      {dll, TPlugInFileKind::WindowsDll, "Windows DLL, x86-64"},
      {"MZ" + std::string(62, '\0'), TPlugInFileKind::WindowsDll, "Windows or DOS program"},
      {"\x7F" "EL", TPlugInFileKind::NotALibrary, "not a shared library"},
      {"", TPlugInFileKind::NotALibrary, "not a shared library"},
  };
  for (const Case& c : cases) {
    const TPlugInFileInfo info = ClassifyPlugInFile(c.head);
    EXPECT_EQ(info.kind, c.kind) << info.description;
    EXPECT_NE(info.description.find(c.says), std::string::npos) << info.description;
    EXPECT_FALSE(info.Loads());
  }
}
