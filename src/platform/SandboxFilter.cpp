/*
 * Builds one seccomp filter with libseccomp and either exports it as a BPF program in a memory
 * file, for bubblewrap to install, or loads it on the calling process. Both paths call Build
 * afresh, so the exported and the loaded filters hold the same rules. Any call not refused stays
 * allowed, and each refused call fails with its listed errno. ioctl and clone are refused only for
 * the argument values matched below.
 */
#include "platform/SandboxFilter.h"

#include <errno.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace vl {
namespace {

#ifndef CLONE_NEWTIME
#define CLONE_NEWTIME 0x00000080
#endif

// A system call named for libseccomp to resolve, and the errno it returns instead of running.
struct TRefused {
  const char* name;
  int error;
};

// By name, so a call this system's headers do not know is skipped, not a
// failed build.
constexpr TRefused kRefused[] = {
    {"unshare", EPERM},           {"setns", EPERM},          {"mount", EPERM},
    {"umount", EPERM},            {"umount2", EPERM},        {"pivot_root", EPERM},
    {"chroot", EPERM},            {"open_tree", ENOSYS},     {"move_mount", ENOSYS},
    {"fsopen", ENOSYS},           {"fsconfig", ENOSYS},      {"fsmount", ENOSYS},
    {"fspick", ENOSYS},           {"mount_setattr", ENOSYS}, {"clone3", ENOSYS},
    {"syslog", EPERM},            {"io_uring_setup", ENOSYS}, {"io_uring_enter", ENOSYS},
    {"io_uring_register", ENOSYS}, {"ptrace", EPERM},        {"perf_event_open", EPERM},
    {"bpf", EPERM},               {"userfaultfd", EPERM},    {"kcmp", EPERM},
    {"open_by_handle_at", EPERM}, {"name_to_handle_at", EPERM}, {"add_key", EPERM},
    {"keyctl", EPERM},            {"request_key", EPERM},
    {"acct", EPERM},              {"quotactl", EPERM},       {"lookup_dcookie", EPERM},
};

// Each flag gets its own clone rule below, so a clone whose flags hold any one of these bits is
// refused.
constexpr unsigned long kNamespaceFlags[] = {CLONE_NEWUSER, CLONE_NEWNS,  CLONE_NEWPID,    CLONE_NEWNET,
                                             CLONE_NEWUTS,  CLONE_NEWIPC, CLONE_NEWCGROUP, CLONE_NEWTIME};

scmp_filter_ctx Build(std::string& why) {
  scmp_filter_ctx ctx = ::seccomp_init(SCMP_ACT_ALLOW);
  if (!ctx) {
    why = "the system-call filter cannot be made";
    return nullptr;
  }
  int rc = 0;
  for (const TRefused& r : kRefused) {
    const int nr = ::seccomp_syscall_resolve_name(r.name);
    if (nr == __NR_SCMP_ERROR) continue;
    rc = ::seccomp_rule_add(ctx, SCMP_ACT_ERRNO(r.error), nr, 0);
    // The first failed rule stops the rest: rc then stays nonzero through the loops below, which
    // add rules only while it is 0.
    if (rc != 0) break;
  }
  // The ioctl's request is an int: only its low 32 bits count.
  for (const unsigned long request : {static_cast<unsigned long>(TIOCSTI), static_cast<unsigned long>(TIOCLINUX)})
    if (rc == 0)
      rc = ::seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(ioctl), 1,
                              SCMP_A1(SCMP_CMP_MASKED_EQ, 0xffffffffu, request));
  for (const unsigned long flag : kNamespaceFlags)
    if (rc == 0)
      rc = ::seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag));
  if (rc != 0) {
    why = std::string("the system-call filter cannot be made: ") + std::strerror(-rc);
    ::seccomp_release(ctx);
    return nullptr;
  }
  return ctx;
}

}  // namespace

int SandboxFilterFd(std::string& why) {
  scmp_filter_ctx ctx = Build(why);
  if (!ctx) return -1;
  int fd = ::memfd_create("vellion-filter", MFD_CLOEXEC);
  // libseccomp reports failure as a negative errno; a failed memfd_create is put in the same form,
  // so one message covers both.
  const int rc = fd >= 0 ? ::seccomp_export_bpf(ctx, fd) : -errno;
  ::seccomp_release(ctx);
  // The export leaves the file offset at its end; rewinding to 0 lets the reader of the descriptor
  // take the program from its start.
  if (rc != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
    why = std::string("the system-call filter cannot be written: ") + std::strerror(rc ? -rc : errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

bool ApplySandboxFilter(std::string& why) {
  scmp_filter_ctx ctx = Build(why);
  if (!ctx) return false;
  const int rc = ::seccomp_load(ctx);
  ::seccomp_release(ctx);
  if (rc != 0) why = std::string("the system-call filter cannot be applied: ") + std::strerror(-rc);
  return rc == 0;
}

}  // namespace vl
