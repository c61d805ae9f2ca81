/*
 * Sorts a plug-in file by its first bytes and writes a description for messages. An ELF file is
 * read in its own byte order for its type and machine, then checked against this program's own
 * class, byte order and machine to find a library it can load. A file starting with "MZ" is
 * followed through the 32-bit offset at 0x3C to a "PE" signature and its machine field, read
 * little-endian. Anything else is only described.
 */
#include "plugins/PlugInFile.h"

#include <elf.h>

#include <cstdint>
#include <cstring>

namespace vl {
namespace {

// Reads four bytes from `at` as little-endian, highest byte first into the shift; the caller keeps
// `at + 3` inside `s`.
uint32_t Le32(std::string_view s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// Example: bytes 0x3E 0x00 give 0x003E little-endian and 0x3E00 big-endian.
uint16_t Read16(std::string_view s, size_t at, bool bigEndian) {
  const auto a = static_cast<uint8_t>(s[at]), b = static_cast<uint8_t>(s[at + 1]);
  return bigEndian ? static_cast<uint16_t>((a << 8) | b) : static_cast<uint16_t>((b << 8) | a);
}

const char* ElfMachineName(uint16_t m) {
  switch (m) {
    case EM_386: return "i386";
    case EM_X86_64: return "x86-64";
    case EM_ARM: return "ARM";
    case EM_AARCH64: return "AArch64";
    case EM_RISCV: return "RISC-V";
    case EM_PPC64: return "PowerPC 64";
    case EM_S390: return "S/390";
    case EM_MIPS: return "MIPS";
    default: return nullptr;
  }
}

const char* PeMachineName(uint16_t m) {
  switch (m) {
    case 0x014C: return "i386";
    case 0x8664: return "x86-64";
    case 0xAA64: return "ARM64";
    case 0x01C0:
    case 0x01C4: return "ARM";
    default: return nullptr;
  }
}

// The ELF identity of this very program.
constexpr unsigned char kOwnClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr unsigned char kOwnData = ELFDATA2MSB;
#else
constexpr unsigned char kOwnData = ELFDATA2LSB;
#endif
#if defined(__x86_64__)
constexpr uint16_t kOwnMachine = EM_X86_64;
#elif defined(__i386__)
constexpr uint16_t kOwnMachine = EM_386;
#elif defined(__aarch64__)
constexpr uint16_t kOwnMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr uint16_t kOwnMachine = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t kOwnMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr uint16_t kOwnMachine = EM_PPC64;
#elif defined(__s390__)
constexpr uint16_t kOwnMachine = EM_S390;
#else
constexpr uint16_t kOwnMachine = EM_NONE;
#endif

// A machine with no name is shown by number: 999 gives "machine 999".
std::string MachineText(const char* name, uint16_t number) {
  return name ? std::string(name) : "machine " + std::to_string(number);
}

}  // namespace

TPlugInFileInfo ClassifyPlugInFile(std::string_view head) {
  TPlugInFileInfo info;
  // The identity bytes plus four more cover e_type and e_machine, the two 16-bit fields right
  // after the identity.
  if (head.size() >= EI_NIDENT + 4 && std::memcmp(head.data(), ELFMAG, SELFMAG) == 0) {
    const auto cls = static_cast<unsigned char>(head[EI_CLASS]);
    const auto data = static_cast<unsigned char>(head[EI_DATA]);
    const bool big = data == ELFDATA2MSB;
    const uint16_t type = Read16(head, EI_NIDENT, big);
    const uint16_t machine = Read16(head, EI_NIDENT + 2, big);
    const std::string bits = cls == ELFCLASS64 ? "64-bit" : cls == ELFCLASS32 ? "32-bit" : "unknown class";
    const std::string what = type == ET_DYN ? "ELF shared library" : "ELF file that is not a shared library";
    info.description = what + ", " + bits + " " + MachineText(ElfMachineName(machine), machine);
    // All four must match: a 32-bit library opened by a 64-bit build is OtherElf.
    info.kind = type == ET_DYN && cls == kOwnClass && data == kOwnData && machine == kOwnMachine
                    ? TPlugInFileKind::HostLibrary
                    : TPlugInFileKind::OtherElf;
    return info;
  }
  if (head.size() >= 64 && head[0] == 'M' && head[1] == 'Z') {
    const uint32_t pe = Le32(head, 0x3C);
    // The bound leaves room for the four-byte signature and the two-byte machine; the 64-byte
    // minimum keeps the subtraction from wrapping.
    if (pe <= head.size() - 6 && head.compare(pe, 4, std::string_view("PE\0\0", 4)) == 0) {
      const uint16_t machine = Read16(head, pe + 4, false);
      info.kind = TPlugInFileKind::WindowsDll;
      info.description = "Windows DLL, " + MachineText(PeMachineName(machine), machine);
      return info;
    }
    // An MZ header whose PE signature lies beyond `head` or is missing still counts as WindowsDll.
    info.kind = TPlugInFileKind::WindowsDll;
    info.description = "Windows or DOS program";
    return info;
  }
  // The kind stays as TPlugInFileInfo starts it.
  info.description = "not a shared library";
  return info;
}

}  // namespace vl
