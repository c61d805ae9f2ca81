/*
 * Opens a CD image, either a plain image or the data track a cue sheet names, and reads its ISO
 * 9660 file system into a flat vector of entries, where entry 0 is the root and each entry knows
 * its parent's and children's indices. Source turns offsets in the track's user data into reads of
 * 2048-, 2352- or 2336-byte frames. TVolume wraps the two libcdio readers, and TDiscLoader walks
 * the folders and rejects inconsistent trees. Once the tree is built, file bytes come only through
 * Source. TDiscFolder mirrors the tree into a host folder on demand: Reveal creates folders and
 * sparse files of the right size, and fills a file's bytes only when a path names it.
 * FindDiscPublications searches a mounted disc for packages, and one disc at a time is held
 * process-wide.
 */
#include "runtime/DiscImage.h"

#include <cdio/cdio.h>
#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include "runtime/Ansi.h"
#include "runtime/Global.h"

namespace vl {

// ---------------------------------------------------------------------------
// The sector source: frames of one host file, each holding 2048 bytes of
// user data at a fixed place.

struct TDiscImage::Source {
  // Owned by this Source and closed by its destructor.
  int fd = -1;
  std::string file;
  // Zero for a plain image; for a cue sheet, INDEX 01's frame count times the frame size.
  int64_t start = 0;    // byte of the track's first frame
  int frame = 2048;     // bytes a frame
  int dataOffset = 0;   // where the user data begins in a frame
  int64_t sectors = 0;  // frames the track holds

  ~Source() {
    if (fd >= 0) ::close(fd);
  }
  // pread may return fewer bytes than asked, so it loops; EINTR retries, and an error or end of
  // file (0) fails the whole read instead of returning it short.
  bool ReadAll(int64_t pos, char* buf, int64_t n) const {
    while (n > 0) {
      const ssize_t r = ::pread(fd, buf, static_cast<size_t>(n), static_cast<off_t>(pos));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      buf += r;
      pos += r;
      n -= r;
    }
    return true;
  }
  // n bytes of user data from byte `pos` of the track's data.
  bool Read(int64_t pos, char* buf, int64_t n) const {
    // In 2048-byte frames the user data is contiguous, so a track offset is a file offset.
    if (frame == 2048) return ReadAll(start + pos, buf, n);
    // Whole runs of frames at a time, the user data of each copied out.
    constexpr int64_t kFramesARead = 32;
    // Up to 32 raw frames are read per pread; the buffer is allocated anew on every call.
    std::string raw(static_cast<size_t>(kFramesARead * frame), '\0');
    while (n > 0) {
      // Example: pos 3000, n 5000 gives sector 1, within 952 and frames (952+5000+2047)/2048 = 3,
      // copied as 1096 + 2048 + 1856 bytes.
      const int64_t sector = pos / 2048, within = pos % 2048;
      const int64_t frames = std::min<int64_t>(kFramesARead, (within + n + 2047) / 2048);
      if (!ReadAll(start + sector * frame, raw.data(), frames * frame)) return false;
      for (int64_t f = 0; f < frames && n > 0; ++f) {
        // Only the first frame of a batch can start mid-sector: a batch that leaves n > 0 used all
        // its frames whole, so the next starts at within 0.
        const int64_t from = f == 0 ? within : 0;
        const int64_t take = std::min<int64_t>(2048 - from, n);
        std::memcpy(buf, raw.data() + f * frame + dataOffset + from, static_cast<size_t>(take));
        buf += take;
        pos += take;
        n -= take;
      }
    }
    return true;
  }
};

TDiscImage::~TDiscImage() = default;

namespace {

bool EndsWithNoCase(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && SameTextInvariant(std::string_view(s).substr(s.size() - tail.size()), tail);
}

// "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

// The standard identifier "CD001" of the volume descriptor at sector 16, for
// each frame layout an image may have.
bool Signature(int fd, int64_t start, int frame, int dataOffset) {
  // The descriptor's type byte comes first, so 6 bytes are read and only the five after it are
  // compared.
  char id[6] = {};
  // Example: frame 2352, data offset 16 gives 16*2352+16 = 37648 bytes into the track.
  const int64_t at = start + 16 * int64_t(frame) + dataOffset;
  return ::pread(fd, id, 6, static_cast<off_t>(at)) == 6 && std::memcmp(id + 1, "CD001", 5) == 0;
}

bool DetectLayout(int fd, int64_t start, int& frame, int& dataOffset) {
  // Frame size and user-data offset pairs, tried in this order; the first whose sector 16 carries
  // the identifier wins.
  static constexpr int kLayouts[][2] = {{2048, 0}, {2352, 16}, {2352, 24}, {2336, 8}};
  for (const auto& l : kLayouts)
    if (Signature(fd, start, l[0], l[1])) {
      frame = l[0];
      dataOffset = l[1];
      return true;
    }
  return false;
}

// One track of a cue sheet: its file, its kind and where its data begins.
struct CueTrack {
  std::string file;
  std::string mode;  // MODE1/2048, MODE1/2352, MODE2/2352, MODE2/2336, AUDIO, ...
  // -1 until an INDEX 01 line is seen for this track.
  int64_t index1 = -1;  // frames (1/75 s) from the start of the file
};

// "mm:ss:ff" with 75 frames a second; "00:02:00" gives (0*60+2)*75+0 = 150 frames, and minutes are
// capped at 1000.
bool ParseMsf(std::string_view s, int64_t& frames) {
  int m = 0, sec = 0, f = 0;
  char c1 = 0, c2 = 0;
  std::string t(s);
  if (std::sscanf(t.c_str(), "%d%c%d%c%d", &m, &c1, &sec, &c2, &f) != 5 || c1 != ':' || c2 != ':' || m < 0 ||
      sec < 0 || sec > 59 || f < 0 || f > 74 || m > 1000)
    return false;
  frames = (int64_t(m) * 60 + sec) * 75 + f;
  return true;
}

// Splits on spaces, tabs and CR; a double-quoted word keeps its spaces, and an unclosed quote
// takes the rest of the line.
std::vector<std::string> CueWords(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    std::string w;
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      w = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? line.size() : end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w.push_back(line[i++]);
    }
    out.push_back(std::move(w));
  }
  return out;
}

// The track file a cue sheet names: a plain name in the sheet's own folder
// (found without regard to case, as the sheet was written on Windows).
// Anything with a folder in it is refused: a sheet may not point elsewhere.
bool TrackFile(const std::string& cuePath, const std::string& name, std::string& out, std::string& why) {
  // Empty names, ".", ".." and anything with either slash are refused before any lookup.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
      name == "..") {
    why = "the cue sheet names the track file \"" + name + "\", which is not a file beside it";
    return false;
  }
  const std::string folder = FolderOf(cuePath);
  out = folder + "/" + name;
  struct stat st {};
  // The exact name is tried first; otherwise the first case-insensitive match in the folder
  // replaces it, and with none the second stat fails on the exact name.
  if (::stat(out.c_str(), &st) == 0) return true;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (SameTextInvariant(e->d_name, name)) {
        out = folder + "/" + e->d_name;
        break;
      }
    ::closedir(d);
  }
  if (::stat(out.c_str(), &st) == 0) return true;
  why = "the track file " + name + " of the cue sheet is missing";
  return false;
}

// A FILE line applies to every later TRACK, INDEX 01 sets the start of the most recent track, and
// only the first non-audio track is used.
bool ReadCue(const std::string& cuePath, std::string& dataFile, int64_t& start, std::string& mode, std::string& why) {
  std::ifstream f(cuePath, std::ios::binary);
  if (!f) {
    why = std::strerror(errno);
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The whole sheet is read before its size is checked against 1 MiB.
  if (text.size() > (1u << 20)) {
    why = "the cue sheet is too large to be one";
    return false;
  }
  std::vector<CueTrack> tracks;
  std::string file;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto w = CueWords(line);
    if (w.empty()) continue;
    if (SameTextInvariant(w[0], "FILE") && w.size() >= 2) {
      file = w[1];
    } else if (SameTextInvariant(w[0], "TRACK") && w.size() >= 3) {
      tracks.push_back({file, w[2], -1});
    } else if (SameTextInvariant(w[0], "INDEX") && w.size() >= 3 && !tracks.empty() && w[1] == "01") {
      if (!ParseMsf(w[2], tracks.back().index1)) {
        why = "the cue sheet's INDEX " + w[2] + " is not a time";
        return false;
      }
    }
  }
  for (const auto& t : tracks) {
    if (SameTextInvariant(t.mode, "AUDIO")) continue;
    if (t.file.empty() || t.index1 < 0) {
      why = "the cue sheet's data track has no file or no start";
      return false;
    }
    if (!TrackFile(cuePath, t.file, dataFile, why)) return false;
    mode = t.mode;
    int frame = 0;
    if (SameTextInvariant(mode, "MODE1/2048")) frame = 2048;
    else if (SameTextInvariant(mode, "MODE1/2352") || SameTextInvariant(mode, "MODE2/2352")) frame = 2352;
    else if (SameTextInvariant(mode, "MODE2/2336")) frame = 2336;
    if (!frame) {
      why = "the cue sheet's data track is of the kind " + mode + ", which the player does not read";
      return false;
    }
    // Example: INDEX 01 00:02:00 on MODE1/2352 gives 150*2352 = 352800 bytes.
    start = t.index1 * frame;
    return true;
  }
  why = "the cue sheet has no track of data";
  return false;
}

// A name of the image as a file name of this host: ISO 9660's version
// (";1") and a lone trailing dot go; what no file name can be is refused.
bool HostName(const iso9660_stat_t* st, bool plainIso, std::string& out) {
  // plainIso is false for Joliet volumes and for Rock Ridge entries; then the name is kept as
  // read. Otherwise "FILE.TXT;1" becomes "FILE.TXT" and "README.;1" becomes "README".
  out = st->filename;
  if (plainIso) {
    if (const size_t semi = out.rfind(';'); semi != std::string::npos) out.erase(semi);
    if (!out.empty() && out.back() == '.' && out != "." && out != "..") out.pop_back();
  }
  // Control bytes, either slash, DEL and names over 255 bytes are refused, so every accepted name
  // is a single host path component.
  if (out.empty() || out == "." || out == ".." || out.size() > 255) return false;
  for (unsigned char c : out)
    if (c < 0x20 || c == '/' || c == '\\' || c == 0x7f) return false;
  return true;
}

// The fields are read as UTC; the copy is passed because timegm may normalise its argument, and a
// failure gives 0.
int64_t TimeOf(const struct tm& tm) {
  struct tm t = tm;
  const time_t v = ::timegm(&t);
  return v == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(v);
}

}  // namespace

namespace {

// The file system as libiso9660 reads it: straight from a 2048-byte image
// (iso9660_t), or through libcdio's own reader of raw tracks (CdIo_t), which
// reads a folder of several sectors frame by frame (libiso9660's "fuzzy"
// opening of raw images reads such a folder as if its frames were 2048 bytes
// long).
struct TVolume {
  // Each method uses iso when it is set, else cd; Close nulls both, so calling it again does
  // nothing.
  iso9660_t* iso = nullptr;
  CdIo_t* cd = nullptr;
  std::string cueFolder;  // the cue sheet written for libcdio, removed at the end

  ~TVolume() { Close(); }
  void Close() {
    if (iso) iso9660_close(iso);
    if (cd) cdio_destroy(cd);
    iso = nullptr;
    cd = nullptr;
  }
  CdioList_t* ReadDir(const std::string& path) {
    return iso ? iso9660_ifs_readdir(iso, path.c_str()) : iso9660_fs_readdir(cd, path.c_str());
  }
  iso9660_stat_t* Stat(const char* path) { return iso ? iso9660_ifs_stat(iso, path) : iso9660_fs_stat(cd, path); }
  uint8_t Joliet() { return iso ? iso9660_ifs_get_joliet_level(iso) : cdio_get_joliet_level(cd); }
  // Trailing spaces are trimmed from the volume identifier field.
  std::string VolumeId() {
    std::string out;
    if (iso) {
      char* vid = nullptr;
      if (iso9660_ifs_get_volume_id(iso, &vid) && vid) out = vid;
      ::free(vid);
    } else {
      iso9660_pvd_t pvd;
      if (iso9660_fs_read_pvd(cd, &pvd))
        if (char* vid = iso9660_get_volume_id(&pvd)) {
          out = vid;
          ::free(vid);
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  // Whether the root's entries carry Rock Ridge names.
  bool RockRidge() {
    if (iso) return iso9660_have_rr(iso, 1000) == yep;
    bool rr = false;
    // On the cd path, the root's entries are checked until one has Rock Ridge fields.
    if (CdioList_t* list = ReadDir("/")) {
      for (CdioListNode_t* n = _cdio_list_begin(list); n && !rr; n = _cdio_list_node_next(n))
        rr = static_cast<iso9660_stat_t*>(_cdio_list_node_data(n))->rr.b3_rock == yep;
      iso9660_filelist_free(list);
    }
    return rr;
  }
  // Rock Ridge names first (the whole name, its case as the author wrote
  // it), Joliet's where the disc has no Rock Ridge.
  bool Open(const std::string& dataFile, int frame, int dataOffset) {
    // Each attempt closes what the last one opened, so the second attempt starts afresh.
    auto attempt = [&](iso_extension_mask_t mask) {
      Close();
      if (frame == 2048) {
        iso = iso9660_open_ext(dataFile.c_str(), mask);
        return iso != nullptr;
      }
      // The folder, link and sheet are made once and reused by the second attempt.
      if (cueFolder.empty()) {
        // A sheet of the player's own in a folder of its own, beside a link
        // to the track (libcdio looks for the track file named as the sheet
        // is): libcdio never reads the user's sheet.
        const char* tmp = std::getenv("TMPDIR");
        // TMPDIR is used only when it is an absolute path.
        std::string folder = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/vl-cue-XXXXXX";
        if (!::mkdtemp(folder.data())) return false;
        cueFolder = folder;
        char real[PATH_MAX];
        if (!::realpath(dataFile.c_str(), real) || ::symlink(real, (cueFolder + "/track.bin").c_str()) != 0)
          return false;
        // The mode follows the detected layout: offset 16 is MODE1/2352, 24 is MODE2/2352, and
        // anything else (offset 8) is MODE2/2336. INDEX 00:00:00 fits because Open is only reached
        // for tracks starting at byte 0.
        std::ofstream(cueFolder + "/track.cue")
            << "FILE \"track.bin\" BINARY\n  TRACK 01 "
            << (dataOffset == 16 ? "MODE1/2352" : dataOffset == 24 ? "MODE2/2352" : "MODE2/2336")
            << "\n    INDEX 01 00:00:00\n";
      }
      cd = cdio_open_cue((cueFolder + "/track.cue").c_str());
      return cd != nullptr && iso9660_fs_read_superblock(cd, mask);
    };
    // Joliet is first left out, and that opening is kept if the root shows Rock Ridge; otherwise
    // the volume is reopened with every extension so Joliet names apply.
    if (attempt(ISO_EXTENSION_ALL & ~ISO_EXTENSION_JOLIET) && RockRidge()) return true;
    return attempt(ISO_EXTENSION_ALL);
  }
  void RemoveCue() {
    if (cueFolder.empty()) return;
    ::unlink((cueFolder + "/track.cue").c_str());
    ::unlink((cueFolder + "/track.bin").c_str());
    ::rmdir(cueFolder.c_str());
    cueFolder.clear();
  }
};

}  // namespace

// Builds the tree with libiso9660; every check against hostile images is here.
struct TDiscLoader {
  // sectors bounds every extent; rock becomes true at the first Rock Ridge entry; folders holds
  // every folder's start sector, seen so far, to catch loops; why holds the first failure.
  TDiscImage& img;
  TVolume& vol;
  int64_t sectors = 0;
  bool plainIso = true;
  bool rock = false;
  std::set<uint32_t> folders;
  std::string why;

  // Validates all of a folder's children before adding any, then appends them to entries_ and
  // descends into each subfolder in turn, depth first; isoPath is built from raw image names
  // because the reader looks names up by those.
  bool Walk(int index, const std::string& isoPath, int depth) {
    if (depth > kMaxDiscDepth) {
      why = "its folders nest deeper than any disc's";
      return false;
    }
    CdioList_t* list = vol.ReadDir(isoPath.empty() ? std::string("/") : isoPath);
    if (!list) {
      why = "the folder " + (isoPath.empty() ? std::string("/") : isoPath) + " cannot be read";
      return false;
    }
    struct Child {
      std::string raw;
      TDiscEntry e;
    };
    std::vector<Child> kids;
    bool ok = true;
    for (CdioListNode_t* n = _cdio_list_begin(list); n && ok; n = _cdio_list_node_next(n)) {
      auto* st = static_cast<iso9660_stat_t*>(_cdio_list_node_data(n));
      const std::string raw = st->filename;
      if (raw == "." || raw == "..") continue;
      if (st->rr.b3_rock == yep) rock = true;
      Child c;
      c.raw = raw;
      if (!HostName(st, plainIso && st->rr.b3_rock != yep, c.e.name)) {
        why = "it holds a file named \"" + raw + "\", which cannot be a file name";
        ok = false;
        break;
      }
      c.e.folder = st->type == iso9660_stat_s::_STAT_DIR;
      c.e.lsn = st->lsn;
      c.e.size = st->size;
      c.e.mtime = TimeOf(st->tm);
      c.e.parent = index;
      // Example: size 5000 is 3 blocks, so a file at sector 100 in a 102-sector image fails (103 >
      // 102).
      const int64_t blocks = (int64_t(st->size) + 2047) / 2048;
      if (int64_t(st->lsn) + blocks > sectors) {
        why = "the file " + raw + " lies beyond the end of the image";
        ok = false;
      } else if (c.e.folder && st->size > kMaxDiscFolderBytes) {
        why = "the folder " + raw + " claims a size no folder has";
        ok = false;
      } else if (c.e.folder && !folders.insert(st->lsn).second) {
        why = "its folders form a loop";
        ok = false;
      }
      // Compared after HostName, so "A;1" and "A;2" on a plain volume both become "A" and are
      // refused.
      for (const auto& k : kids)
        if (ok && k.e.name == c.e.name) {
          why = "a folder holds two files named " + c.e.name;
          ok = false;
        }
      kids.push_back(std::move(c));
    }
    // The list is freed before either return below.
    iso9660_filelist_free(list);
    if (!ok) return false;
    // Checked before any child is added, so the count never exceeds kMaxDiscEntries.
    if (img.entries_.size() + kids.size() > static_cast<size_t>(kMaxDiscEntries)) {
      why = "it holds more files than any disc";
      return false;
    }
    for (auto& k : kids) {
      const int at = static_cast<int>(img.entries_.size());
      img.entries_.push_back(std::move(k.e));
      // Indexed afresh rather than through a reference, since push_back may move entries_.
      img.entries_[static_cast<size_t>(index)].children.push_back(at);
      if (img.entries_[static_cast<size_t>(at)].folder && !Walk(at, isoPath + "/" + k.raw, depth + 1)) return false;
    }
    return true;
  }
};

// The steps run in order: cue sheet, data file, frame layout, cue mode check, sector count,
// volume, then the walk. Every failure returns null with why set.
std::shared_ptr<TDiscImage> TDiscImage::Open(const std::string& path, std::string& why) {
  std::shared_ptr<TDiscImage> img(new TDiscImage);
  img->imagePath_ = path;
  auto src = std::make_unique<Source>();
  std::string dataFile = path, cueMode;
  int64_t start = 0;
  if (EndsWithNoCase(path, ".cue")) {
    if (!ReadCue(path, dataFile, start, cueMode, why)) return nullptr;
    // For a cue image both the sheet and its track file are host files of the image.
    img->hostFiles_ = {path, dataFile};
  } else {
    img->hostFiles_ = {path};
  }
  src->file = dataFile;
  src->fd = ::open(dataFile.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (src->fd < 0 || ::fstat(src->fd, &st) != 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "not a file";
    return nullptr;
  }
  src->start = start;
  if (!DetectLayout(src->fd, start, src->frame, src->dataOffset)) {
    why = "no ISO 9660 file system was found in it (a damaged image, or a disc of another kind)";
    return nullptr;
  }
  // A cue sheet's word for the track is checked against what its frames hold.
  if (!cueMode.empty() && !SameTextInvariant(cueMode.substr(cueMode.find('/') + 1), std::to_string(src->frame))) {
    why = "the cue sheet says " + cueMode + ", but the track's frames are of " + std::to_string(src->frame) + " bytes";
    return nullptr;
  }
  // A partial frame at the end of the file is not counted.
  src->sectors = (static_cast<int64_t>(st.st_size) - start) / src->frame;

  // libiso9660 reads the file system; a track that does not begin its file
  // is beyond what it opens.
  // Its warnings about the images it reads are ours to word: it keeps quiet.
  cdio_log_set_handler([](cdio_log_level_t, const char*) {});
  TVolume vol;
  // Short-circuits, so a track not starting its file never reaches vol.Open.
  const bool opened = start == 0 && vol.Open(dataFile, src->frame, src->dataOffset);
  // Runs on every return below: the volume closes and the temporary cue folder goes, since after
  // the walk reads go through Source only.
  struct CueGone {
    TVolume& v;
    ~CueGone() {
      v.Close();
      v.RemoveCue();
    }
  } cueGone{vol};
  if (!opened) {
    why = start ? "its data track does not begin its track file, which the player does not read"
                : "its ISO 9660 volume cannot be read (a damaged image)";
    return nullptr;
  }
  TDiscLoader loader{*img, vol, src->sectors};
  loader.plainIso = vol.Joliet() == 0;
  img->volumeId_ = vol.VolumeId();
  TDiscEntry root;
  root.folder = true;
  // Entry 0, the root, has an empty name; PathOf and Populate rely on that.
  img->entries_.push_back(root);
  if (iso9660_stat_t* r = vol.Stat("/")) {
    img->entries_[0].lsn = r->lsn;
    img->entries_[0].size = r->size;
    img->entries_[0].mtime = TimeOf(r->tm);
    loader.folders.insert(r->lsn);
    if (int64_t(r->lsn) + (int64_t(r->size) + 2047) / 2048 > src->sectors) loader.why = "its root folder lies beyond the end of the image";
    iso9660_stat_free(r);
  } else {
    loader.why = "its root folder cannot be read";
  }
  // The walk runs only if the root's own checks left why empty.
  const bool ok = loader.why.empty() && loader.Walk(0, "", 0);
  if (!ok) {
    why = loader.why;
    return nullptr;
  }
  img->format_ = "ISO 9660";
  if (!loader.plainIso) img->format_ += " + Joliet";
  if (loader.rock) img->format_ += " + Rock Ridge";
  img->src_ = std::move(src);
  return img;
}

// Splits on '/' and skips empty pieces, stopping at the first false step. For "/a//b/" the pieces
// are "a" and "b", and b's last stays false because a '/' follows it.
bool TDiscImage::ForEachPart(std::string_view rel, const std::function<bool(std::string_view, bool)>& step) {
  size_t i = 0;
  while (i < rel.size()) {
    while (i < rel.size() && rel[i] == '/') ++i;
    size_t j = rel.find('/', i);
    if (j == std::string_view::npos) j = rel.size();
    if (j > i && !step(rel.substr(i, j - i), j >= rel.size())) return false;
    i = j;
  }
  return true;
}

// Linear search with exact, case-sensitive comparison; -1 when no child has the name.
int TDiscImage::Child(int folder, std::string_view name) const {
  const auto& kids = entries_[static_cast<size_t>(folder)].children;
  auto it = std::find_if(kids.begin(), kids.end(), [&](int k) { return entries_[static_cast<size_t>(k)].name == name; });
  return it == kids.end() ? -1 : *it;
}

// An empty path gives 0, the root; a file reached before the last piece fails, and so does a file
// followed by a trailing '/'.
int TDiscImage::Find(std::string_view rel) const {
  int at = 0;
  const bool found = ForEachPart(rel, [&](std::string_view name, bool last) {
    at = Child(at, name);
    // A file ends the path.
    return at >= 0 && (entries_[static_cast<size_t>(at)].folder || last);
  });
  return found ? at : -1;
}

// Joins names up the parent chain, stopping at the root, so the root gives "" and a child of the
// root gives its bare name.
std::string TDiscImage::PathOf(int entry) const {
  std::string out;
  for (int at = entry; at > 0; at = entries_[static_cast<size_t>(at)].parent)
    out = entries_[static_cast<size_t>(at)].name + (out.empty() ? "" : "/" + out);
  return out;
}

// Returns the bytes read, clamped to the file's end, 0 at or past the end, and -1 for bad
// arguments or a failed read.
int64_t TDiscImage::Read(int entry, int64_t pos, char* buf, int64_t n) const {
  if (entry < 0 || static_cast<size_t>(entry) >= entries_.size() || pos < 0 || n < 0) return -1;
  const TDiscEntry& e = entries_[static_cast<size_t>(entry)];
  if (pos >= e.size) return 0;
  n = std::min<int64_t>(n, int64_t(e.size) - pos);
  return src_->Read(int64_t(e.lsn) * 2048 + pos, buf, n) ? n : -1;
}

// Only 2048-byte frames keep a file's bytes contiguous in the host file, at start + lsn*2048.
bool TDiscImage::InPlace(int entry, std::string& hostFile, int64_t& offset) const {
  if (src_->frame != 2048 || entry < 0 || static_cast<size_t>(entry) >= entries_.size()) return false;
  hostFile = src_->file;
  offset = src_->start + int64_t(entries_[static_cast<size_t>(entry)].lsn) * 2048;
  return true;
}

bool IsDiscImagePath(const std::string& path) {
  if (EndsWithNoCase(path, ".iso") || EndsWithNoCase(path, ".cue")) return true;
  // Other names: a 2048-byte image by its signature (a package never has one there).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool yes = Signature(fd, 0, 2048, 0);
  ::close(fd);
  return yes;
}

// ---------------------------------------------------------------------------
// The disc as a folder.

TDiscFolder::TDiscFolder(std::shared_ptr<TDiscImage> image, std::string root, bool removeAtEnd)
    : image_(std::move(image)), root_(std::move(root)), removeAtEnd_(removeAtEnd) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  ::mkdir(root_.c_str(), 0700);
  // 0 means nothing made on the host yet, 1 a made folder or a sparse file, and 2 a populated
  // folder or a filled file; the root starts at 1.
  state_.assign(image_->Entries().size(), 0);
  state_[0] = 1;
}

TDiscFolder::~TDiscFolder() {
  // The tree is removed only when the folder was made for this run.
  if (removeAtEnd_) RemoveDiscTree(root_);
}

bool TDiscFolder::Holds(std::string_view p) const {
  // "/mnt/d" holds itself and "/mnt/d/x" but not "/mnt/dx".
  return p.size() >= root_.size() && p.compare(0, root_.size(), root_) == 0 &&
         (p.size() == root_.size() || p[root_.size()] == '/');
}

int TDiscFolder::EntryAt(std::string_view p) const {
  if (!Holds(p)) return -1;
  return image_->Find(p.substr(root_.size()));
}

// Runs once per folder: it makes the folder and its child folders, empty, and a sparse file for
// each child file not yet made. Child folders stay at 0 until populated themselves.
bool TDiscFolder::Populate(int folder) {
  if (state_[static_cast<size_t>(folder)] == 2) return true;
  const auto& entries = image_->Entries();
  const std::string base = root_ + (folder ? "/" + image_->PathOf(folder) : std::string());
  ::mkdir(base.c_str(), 0700);
  bool ok = true;
  for (int k : entries[static_cast<size_t>(folder)].children) {
    const TDiscEntry& e = entries[static_cast<size_t>(k)];
    const std::string p = base + "/" + e.name;
    if (e.folder) {
      if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) ok = false;
    } else if (state_[static_cast<size_t>(k)] == 0) {
      // A sparse stand-in of the file's true size: a listing shows the disc
      // as it is, and no byte is read before the file is named.
      const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0400);
      if (fd < 0 || ::ftruncate(fd, e.size) != 0) ok = false;
      if (fd >= 0) {
        // The disc's time is given as both access and modification time.
        const timespec times[2] = {{e.mtime, 0}, {e.mtime, 0}};
        ::futimens(fd, times);
        ::close(fd);
      }
      // Marked 1 even when creation failed, so the file is not tried again here.
      state_[static_cast<size_t>(k)] = 1;
    }
  }
  state_[static_cast<size_t>(folder)] = 2;
  return ok;
}

bool TDiscFolder::Fill(int file) {
  if (state_[static_cast<size_t>(file)] == 2) return true;
  const TDiscEntry& e = image_->Entries()[static_cast<size_t>(file)];
  // Files below the root are only reached through Reveal, which populates their folders first.
  const std::string p = root_ + "/" + image_->PathOf(file);
  // Written beside the stand-in and renamed over it: a file is whole or not
  // there with its bytes at all.
  const std::string tmp = p + ".vl-part";
  // O_TRUNC discards a part file left by an earlier failed attempt.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0400);
  if (fd < 0) return false;
  bool ok = true;
  std::string in;
  int64_t offset = 0;
  if (image_->InPlace(file, in, offset)) {
    // In the kernel, without a copy through this process.
    const int from = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    // copy_file_range advances both offsets itself; a starts at the file's place in the image.
    loff_t a = offset, b = 0;
    int64_t left = e.size;
    while (ok && from >= 0 && left > 0) {
      const ssize_t n = ::copy_file_range(from, &a, fd, &b, static_cast<size_t>(left), 0);
      // A result of 0 before every byte is copied means the image ended early and counts as
      // failure.
      if (n <= 0) ok = false;
      else left -= n;
    }
    if (from < 0) ok = false;
    else ::close(from);
  } else {
    std::string buf(1 << 20, '\0');
    for (int64_t pos = 0; ok && pos < e.size;) {
      const int64_t n = image_->Read(file, pos, buf.data(), static_cast<int64_t>(buf.size()));
      // A short write fails the copy; pos then moves by a failed n, but the loop ends on ok.
      ok = n > 0 && ::write(fd, buf.data(), static_cast<size_t>(n)) == n;
      pos += n;
    }
  }
  const timespec times[2] = {{e.mtime, 0}, {e.mtime, 0}};
  ::futimens(fd, times);
  if (::close(fd) != 0) ok = false;
  // The rename replaces the read-only sparse file in one step; any failure removes the part file.
  if (!ok || ::rename(tmp.c_str(), p.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  state_[static_cast<size_t>(file)] = 2;
  return true;
}

// Populates the root, then every folder along the path; a file must be the last piece and is
// filled. A path equal to the root only populates it.
bool TDiscFolder::Reveal(std::string_view p) {
  if (!Holds(p)) return false;
  if (!Populate(0)) return false;
  int at = 0;
  return TDiscImage::ForEachPart(p.substr(root_.size()), [&](std::string_view name, bool last) {
    at = image_->Child(at, name);
    if (at < 0) return false;
    if (image_->Entries()[static_cast<size_t>(at)].folder) return Populate(at);
    return last && Fill(at);
  });
}

namespace {
// Process-wide; replacing it destroys the previous TDiscFolder, which may remove its tree.
std::unique_ptr<TDiscFolder>& Mounted() {
  static std::unique_ptr<TDiscFolder> disc;
  return disc;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The program `open=` of AUTORUN.INF's [autorun] section names, without
// its arguments; "\" as "/".
std::string AutorunOpen(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  bool inAutorun = false;
  while (std::getline(lines, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    line = line.substr(b);
    if (line[0] == '[') {
      // The whole trimmed line is compared, so "[autorun]" with text after it does not open the
      // section.
      inAutorun = SameTextInvariant(line, "[autorun]");
      continue;
    }
    const size_t eq = line.find('=');
    if (!inAutorun || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (!SameTextInvariant(key, "open")) continue;
    std::string v = line.substr(eq + 1);
    v.erase(0, v.find_first_not_of(" \t"));
    std::string prog;
    if (!v.empty() && v[0] == '"') {
      prog = v.substr(1, v.find('"', 1) == std::string::npos ? std::string::npos : v.find('"', 1) - 1);
    } else {
      prog = v.substr(0, v.find(' '));
    }
    std::replace(prog.begin(), prog.end(), '\\', '/');
    while (!prog.empty() && prog[0] == '/') prog.erase(0, 1);
    if (prog.size() >= 2 && prog[1] == ':') prog.erase(0, 2);
    return prog;
  }
  return {};
}

// The entry a Windows-spelt path names, case ignored.
int FindNoCase(const TDiscImage& img, const std::string& rel) {
  int at = 0;
  std::istringstream parts(rel);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return -1;
    const auto& kids = img.Entries()[static_cast<size_t>(at)].children;
    auto it = std::find_if(kids.begin(), kids.end(),
                           [&](int k) { return SameTextInvariant(img.Entries()[static_cast<size_t>(k)].name, part); });
    if (it == kids.end()) return -1;
    at = *it;
  }
  return at;
}
}  // namespace

TDiscPublications FindDiscPublications(TDiscFolder& folder, bool (*holdsPackage)(const std::string&)) {
  TDiscPublications out;
  const TDiscImage& img = folder.Image();
  // The entry's parent folder is revealed first, so the entry exists on the host at least as a
  // sparse file before holdsPackage is asked about its host path.
  auto holds = [&](int entry) {
    const std::string p = folder.Root() + "/" + img.PathOf(entry);
    return folder.Reveal(folder.Root() + "/" + (img.Entries()[static_cast<size_t>(entry)].parent > 0
                                                    ? img.PathOf(img.Entries()[static_cast<size_t>(entry)].parent)
                                                    : std::string())) &&
           holdsPackage(p);
  };
  for (int k : img.Entries()[0].children) {
    const TDiscEntry& e = img.Entries()[static_cast<size_t>(k)];
    // Root files named autorun.inf in any case, up to 1 MiB; when several match, the last accepted
    // one sets autorun.
    if (e.folder || !SameTextInvariant(e.name, "autorun.inf") || e.size > (1u << 20)) continue;
    std::string text(e.size, '\0');
    if (img.Read(k, 0, text.data(), e.size) != e.size) continue;
    const int prog = FindNoCase(img, AutorunOpen(text));
    if (prog > 0 && !img.Entries()[static_cast<size_t>(prog)].folder && holds(prog)) out.autorun = img.PathOf(prog);
  }
  // Breadth first: the fewest folders deep first, each folder in name order.
  std::vector<int> level = {0};
  // Each pass handles one depth; files are sorted by lowercased full path, so they go folder by
  // folder, name by name, and the sorted subfolders form the next level.
  for (int depth = 0; !level.empty() && depth <= kMaxDiscDepth; ++depth) {
    std::vector<std::pair<std::string, int>> files, folders;
    for (int f : level)
      for (int k : img.Entries()[static_cast<size_t>(f)].children) {
        const TDiscEntry& e = img.Entries()[static_cast<size_t>(k)];
        (e.folder ? folders : files).push_back({LowerAscii(img.PathOf(k)), k});
      }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const auto& [name, k] : files) {
      const std::string n = LowerAscii(img.Entries()[static_cast<size_t>(k)].name);
      // Only names ending in .exe or .pkg, in any case, are offered to holdsPackage.
      if ((n.ends_with(".exe") || n.ends_with(".pkg")) && holds(k)) out.found.push_back(img.PathOf(k));
    }
    level.clear();
    for (const auto& f : folders) level.push_back(f.second);
  }
  return out;
}

TDiscFolder* MountedDisc() { return Mounted().get(); }
void SetMountedDisc(std::unique_ptr<TDiscFolder> disc) { Mounted() = std::move(disc); }

void RemoveDiscTree(const std::string& path) {
  // The empty path and "/" are never walked.
  if (path.empty() || path == "/") return;
  ::nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int flag, struct FTW*) {
        // FTW_DEPTH visits a folder after its contents, so rmdir finds it empty; FTW_PHYS removes
        // links without following them, and errors are ignored.
        if (flag == FTW_DP) ::rmdir(p);
        else ::unlink(p);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace vl
