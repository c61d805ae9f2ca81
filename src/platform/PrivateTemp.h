#pragma once
// The player's temporary folders.
//
// The user's private folder ($TMPDIR/vellion-UID, mode 0700, refused when it
// is a link, belongs to someone else or is open to others) holds what copies
// of the player share on purpose: the sockets of single-instance
// publications.
//
// Each run extracts into a folder of its own inside it (`run-XXXXXX`, made by
// mkdtemp: mode 0700, a name nobody can guess), so a run never opens a file
// another run left or planted, and plug-ins are loaded only from files this
// run wrote. The run keeps a lock on `lock` inside its folder while it lives;
// a later start removes the folders whose lock nobody holds (their run was
// killed before it could clean up).
#include <string>

namespace vl {

// The private folder (UTF-8 path, no trailing separator); made when missing.
// Empty when no safe folder could be made.
std::string PrivateTempFolder();
// The same check for a given folder (for tests): `base` is the parent.
std::string PrivateTempFolderIn(const std::string& base);

// This run's own folder, made on first use (with the stale folders of killed
// runs swept first). A confined safe run uses the one its launcher made in
// the publication's data folder. Empty when none could be made.
const std::string& RunFolder();
// Where this run extracts the package's files: `files` inside RunFolder().
std::string RunExtractionFolder();
// Removes this run's folder and everything in it (at the end of the run).
void RemoveRunFolder();

// Makes a fresh run folder in `base` and takes its lock; `lockFd` keeps the
// lock (close it, or end the process, to release it). Empty on failure.
std::string MakeRunFolderIn(const std::string& base, int& lockFd);
// Removes the run folders in `base` whose lock is free. Returns how many.
int SweepStaleRunFolders(const std::string& base);
// Removes a folder and what it holds, never following a link: every folder
// is opened relative to its parent's descriptor and its entries removed
// relative to its own, so a folder swapped for a link meanwhile makes the
// removal reach nothing beyond it. RemoveTree opens `path`'s parent by name
// (it must be one this program trusts); RemoveTreeAt takes it open.
void RemoveTree(const std::string& path);
void RemoveTreeAt(int parentFd, const std::string& name);

}  // namespace vl
