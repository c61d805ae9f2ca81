#pragma once
// Disc images played in place: an ISO image (.iso, 2048-byte sectors, or a
// raw 2352-byte copy) or a cue sheet (.cue) with its track files (.bin).
//
// The image's file system (ISO 9660, its Joliet and Rock Ridge names) is
// read by libiso9660, which gives random access by sector: the player reads a
// file of the disc when a publication names it, never the whole disc. Under
// it the sector source turns the track's frames into the 2048 bytes of user
// data each holds (raw Mode 1: after 16 bytes of sync and header; Mode 2 form
// 1: after 24, the subheader included).
//
// An image is untrusted input like a package: every file must lie inside the
// image, folders may not form a loop or nest without end, and a name that
// could not be a file name of this host ("..", a "/", a control byte) makes
// the image unusable, with a message that says so.
//
// TDiscFolder shows the disc as a folder of this host: the folders a path
// passes through get their entries (files as sparse stand-ins of their
// true size, so a listing is right) and a file gets its bytes the first
// time a path names it (platform/WinPath.h reveals every path it answers
// inside the folder). Nothing else of the disc is ever written.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

struct TDiscEntry {
  std::string name;  // the host's bytes (UTF-8)
  bool folder = false;
  uint32_t lsn = 0;  // first sector of the data
  uint32_t size = 0;
  int64_t mtime = 0;  // seconds since 1970
  int parent = -1;    // index of the folder; the root (index 0) has none
  std::vector<int> children;
};

// Limits against hostile images.
inline constexpr int kMaxDiscDepth = 64;
inline constexpr int kMaxDiscEntries = 500000;
inline constexpr uint32_t kMaxDiscFolderBytes = 16u << 20;

class TDiscImage {
 public:
  ~TDiscImage();
  TDiscImage(const TDiscImage&) = delete;
  TDiscImage& operator=(const TDiscImage&) = delete;

  // Opens an image (`path` UTF-8); nullptr with `why` (a sentence for the
  // user) when it cannot be used.
  static std::shared_ptr<TDiscImage> Open(const std::string& path, std::string& why);

  const std::vector<TDiscEntry>& Entries() const { return entries_; }
  // The entry at a "/"-separated path relative to the root, names as the
  // image has them ("" is the root); -1 when there is none.
  int Find(std::string_view relPath) const;
  // The entry named `name` in the folder `folder`; -1 when there is none.
  int Child(int folder, std::string_view name) const;
  // Calls `step(name, last)` with each name of a "/"-separated relative path
  // (empty parts skipped; `last`: nothing follows it, not even a "/");
  // false as soon as a step is.
  static bool ForEachPart(std::string_view relPath, const std::function<bool(std::string_view, bool)>& step);
  // The path of an entry relative to the root.
  std::string PathOf(int entry) const;
  // Up to n bytes of a file from `pos`; the count, or -1 on a read error.
  int64_t Read(int entry, int64_t pos, char* buf, int64_t n) const;
  // A file's bytes lie unbroken in one file of this host (a plain ISO
  // image): that file and where they begin there, so they can be read in
  // place. False for raw sectors.
  bool InPlace(int entry, std::string& hostFile, int64_t& offset) const;

  const std::string& ImagePath() const { return imagePath_; }
  // The files of this host the image reads (the image, or the cue sheet
  // and its track file).
  const std::vector<std::string>& HostFiles() const { return hostFiles_; }
  const std::string& VolumeId() const { return volumeId_; }
  // "ISO 9660", with " + Joliet" and " + Rock Ridge" when names came from them.
  const std::string& Format() const { return format_; }

 private:
  TDiscImage() = default;
  struct Source;
  std::unique_ptr<Source> src_;
  std::vector<TDiscEntry> entries_;
  std::string imagePath_, volumeId_, format_;
  std::vector<std::string> hostFiles_;
  friend struct TDiscLoader;
};

// By the name (.iso, .cue, any case) or, for other names, by the ISO 9660
// signature at sector 16.
bool IsDiscImagePath(const std::string& path);

// The publication a disc plays: the program named by `open=` of the
// [autorun] section of AUTORUN.INF when it holds a package, else the files
// holding a package (.exe and .pkg), the fewest folders deep first, then in
// name order. Paths relative to the disc's root.
struct TDiscPublications {
  std::string autorun;              // the autorun program, when it holds a package
  std::vector<std::string> found;   // every program holding a package, in the order above
};
// `holdsPackage` answers for a host path whether its file holds a package
// (the caller's package reader); files are revealed in `folder` first.
class TDiscFolder;
TDiscPublications FindDiscPublications(TDiscFolder& folder, bool (*holdsPackage)(const std::string& hostPath));

class TDiscFolder {
 public:
  // Shows `image` at `root` (made when missing; it should be empty).
  // `removeAtEnd`: the folder and everything in it go with this object.
  TDiscFolder(std::shared_ptr<TDiscImage> image, std::string root, bool removeAtEnd);
  ~TDiscFolder();
  TDiscFolder(const TDiscFolder&) = delete;
  TDiscFolder& operator=(const TDiscFolder&) = delete;

  const std::string& Root() const { return root_; }
  const TDiscImage& Image() const { return *image_; }
  // Whether `nativePath` (absolute) lies in the folder.
  bool Holds(std::string_view nativePath) const;
  // Makes what `nativePath` names present: a folder with its entries, a
  // file with its bytes (and the folders on its way). False when the path
  // names nothing of the disc or the disc could not be read.
  bool Reveal(std::string_view nativePath);
  // The entry a path of the folder names, -1 when none.
  int EntryAt(std::string_view nativePath) const;

 private:
  bool Populate(int folder);
  bool Fill(int file);
  std::shared_ptr<TDiscImage> image_;
  std::string root_;
  bool removeAtEnd_;
  std::vector<uint8_t> state_;  // per entry: 0 untouched, 1 present, 2 filled
};

// The disc the running publication plays from, if any (the path layer and
// the drive table consult it).
TDiscFolder* MountedDisc();
void SetMountedDisc(std::unique_ptr<TDiscFolder> disc);

// Removes a folder and what it holds, never following a link.
void RemoveDiscTree(const std::string& path);

}  // namespace vl
