#pragma once
// The system calls a confined run may not make (a seccomp filter): what
// would let code inside the sandbox (a decoder's bug, a web renderer) widen
// it or reach the kernel's less guarded parts, none of which the player,
// its libraries or its helpers need:
//   - new namespaces and joining others (unshare, setns, clone with a
//     namespace flag; clone3, whose flags a filter cannot read, answers
//     "not implemented" so the C library falls back to clone), mounts of
//     either interface, pivot_root, chroot;
//   - typing into a terminal (the ioctls TIOCSTI and TIOCLINUX);
//   - the kernel's log, its keyrings, io_uring, ptrace, perf events, BPF,
//     userfaultfd, kcmp, and opening files by handle.
// A refused call fails (EPERM, or ENOSYS where callers fall back); the
// process goes on. Calls of another architecture (32-bit ones on a 64-bit
// kernel) end the process.
#include <string>

namespace vl {

// The filter as a program for the kernel (struct sock_filter[]), written
// to a fresh memory file: the descriptor bubblewrap's --seccomp takes.
// -1 with `why` when it cannot be made.
int SandboxFilterFd(std::string& why);
// Puts the filter on this process and every process it makes (after
// PR_SET_NO_NEW_PRIVS). False with `why` when it cannot.
bool ApplySandboxFilter(std::string& why);

}  // namespace vl
