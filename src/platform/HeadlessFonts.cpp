#include "platform/HeadlessFonts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/FontMap.h"
#include "runtime/AtomicFile.h"

namespace vl {
namespace {

const char* const kLiberationFiles[] = {
    "LiberationSans-Regular.ttf",  "LiberationSans-Bold.ttf",  "LiberationSans-Italic.ttf",
    "LiberationSans-BoldItalic.ttf", "LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf",
    "LiberationSerif-Italic.ttf",  "LiberationSerif-BoldItalic.ttf", "LiberationMono-Regular.ttf",
    "LiberationMono-Bold.ttf",     "LiberationMono-Italic.ttf", "LiberationMono-BoldItalic.ttf"};
// DejaVu's core faces only: the extra package (condensed, light, oblique
// faces) lives in the same folder on some machines and not on others.
const char* const kDejaVuFiles[] = {"DejaVuSans.ttf",     "DejaVuSans-Bold.ttf",  "DejaVuSansMono.ttf",
                                    "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"};

const char* const kThaiFiles[] = {"Loma.ttf", "Loma-Bold.ttf", "Loma-Oblique.ttf", "Loma-BoldOblique.ttf"};
constexpr const char* kCjkFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

template <size_t N>
std::string FolderHolding(std::initializer_list<const char*> candidates, const char* const (&files)[N]) {
  for (const char* dir : candidates) {
    bool all = true;
    for (const char* f : files) {
      std::string path(dir);
      path.append("/").append(f);
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        all = false;
        break;
      }
    }
    if (all) return dir;
  }
  return {};
}

std::string Xml(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// `how`: "prefer" puts the faces before the family asked for (the generic
// families, which no face is named), "accept" after it: a Windows name then
// stays the first family asked for, so Qt still knows the face is missing and
// the player's own map answers for it, as on a desktop.
std::string Alias(const std::string& family, const std::vector<const char*>& faces, const char* how = "prefer") {
  std::string out = "  <alias binding=\"same\"><family>" + Xml(family) + "</family><" + how + ">";
  for (const char* f : faces) out += std::string("<family>") + f + "</family>";
  return out + "</" + how + "></alias>\n";
}

// The folder the configuration was written to, removed at exit.
std::string& PinFolder() {
  static std::string folder;
  return folder;
}

void RemovePinFolder() {
  if (PinFolder().empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(PinFolder(), ec);
}

}  // namespace

THeadlessFontSet FindHeadlessFontSet() {
  THeadlessFontSet set;
  set.liberationDir = FolderHolding({"/usr/share/fonts/truetype/liberation2"}, kLiberationFiles);
  set.dejavuDir = FolderHolding({"/usr/share/fonts/truetype/dejavu"}, kDejaVuFiles);
  set.thaiDir = FolderHolding({"/usr/share/fonts/truetype/tlwg"}, kThaiFiles);
  struct stat st {};
  if (::stat(kCjkFile, &st) == 0 && S_ISREG(st.st_mode)) set.cjkFile = kCjkFile;
  return set;
}

std::string HeadlessFontConfig(const THeadlessFontSet& set, const std::string& ownCache) {
  std::string c =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<!-- Written by vellion for a headless run: the same fonts on every machine. -->\n"
      "<fontconfig>\n";
  c += "  <dir>" + Xml(set.liberationDir) + "</dir>\n";
  c += "  <dir>" + Xml(set.dejavuDir) + "</dir>\n";
  if (!set.cjkFile.empty()) c += "  <dir>" + Xml(std::filesystem::path(set.cjkFile).parent_path().string()) + "</dir>\n";
  if (!set.thaiDir.empty()) c += "  <dir>" + Xml(set.thaiDir) + "</dir>\n";
  // The system's caches of those folders are read (a cache is checked
  // against its folder); a stale one is rebuilt in memory.
  c += "  <cachedir>/var/cache/fontconfig</cachedir>\n";
  // A stale system cache is rebuilt in a folder of our own, so that the font
  // system does not complain that it cannot write one.
  if (!ownCache.empty()) c += "  <cachedir>" + Xml(ownCache) + "</cachedir>\n";
  // Exactly these files, whatever else the folders hold.
  c += "  <selectfont>\n    <acceptfont>\n";
  for (const char* f : kLiberationFiles) c += "      <glob>" + Xml(set.liberationDir) + "/" + f + "</glob>\n";
  for (const char* f : kDejaVuFiles) c += "      <glob>" + Xml(set.dejavuDir) + "/" + f + "</glob>\n";
  if (!set.cjkFile.empty()) c += "      <glob>" + Xml(set.cjkFile) + "</glob>\n";
  if (!set.thaiDir.empty())
    for (const char* f : kThaiFiles) c += "      <glob>" + Xml(set.thaiDir) + "/" + f + "</glob>\n";
  c += "    </acceptfont>\n    <rejectfont><glob>*</glob></rejectfont>\n  </selectfont>\n";
  // The Windows names publications use, as the player maps them itself, so
  // that texts laid out by the web engine read the same faces.
  std::set<std::string> seen;
  // The scripts Liberation and DejaVu lack come last in every list, so that
  // they change nothing for the characters those have.
  const std::initializer_list<const char*> kOther = {"WenQuanYi Micro Hei", "Loma"};
  auto with = [&](std::initializer_list<const char*> faces) {
    std::vector<const char*> all(faces);
    for (const char* f : kOther)
      if (std::find_if(all.begin(), all.end(), [&](const char* a) { return std::string_view(a) == f; }) == all.end())
        all.push_back(f);
    return all;
  };
  for (const auto& s : WindowsFontSubstitutes()) {
    if (!seen.insert(s.windowsName).second) continue;
    const std::string face = s.face;
    if (face == "Liberation Sans")
      c += Alias(s.windowsName, with({"Liberation Sans", "DejaVu Sans"}), "accept");
    else if (face == "Liberation Serif")
      c += Alias(s.windowsName, with({"Liberation Serif", "DejaVu Serif"}), "accept");
    else if (face == "Liberation Mono")
      c += Alias(s.windowsName, with({"Liberation Mono", "DejaVu Sans Mono"}), "accept");
    else
      c += Alias(s.windowsName, with({s.face, "Liberation Sans"}), "accept");
  }
  // Any family that is not a generic one falls back to sans-serif.
  c += "  <match target=\"pattern\">\n"
       "    <test qual=\"all\" name=\"family\" compare=\"not_eq\"><string>sans-serif</string></test>\n"
       "    <test qual=\"all\" name=\"family\" compare=\"not_eq\"><string>serif</string></test>\n"
       "    <test qual=\"all\" name=\"family\" compare=\"not_eq\"><string>monospace</string></test>\n"
       "    <edit name=\"family\" mode=\"append_last\"><string>sans-serif</string></edit>\n"
       "  </match>\n";
  // The generic families answer as on a Debian desktop (DejaVu first),
  // with Liberation behind for the characters DejaVu lacks.
  for (const char* generic : {"sans", "Sans Serif", "cursive", "fantasy", "system-ui", "sans-serif"})
    c += Alias(generic, with({"DejaVu Sans", "Liberation Sans"}));
  c += Alias("serif", with({"DejaVu Serif", "Liberation Serif"}));
  for (const char* generic : {"mono", "Monospace", "monospace"}) c += Alias(generic, with({"DejaVu Sans Mono", "Liberation Mono"}));
  // Fixed rendering: grey-scale anti-aliasing with slight hinting, as most
  // desktops draw by default, whatever this machine's settings say.
  c += "  <match target=\"font\">\n"
       "    <edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>\n"
       "    <edit name=\"hinting\" mode=\"assign\"><bool>true</bool></edit>\n"
       "    <edit name=\"hintstyle\" mode=\"assign\"><const>hintslight</const></edit>\n"
       "    <edit name=\"autohint\" mode=\"assign\"><bool>false</bool></edit>\n"
       "    <edit name=\"rgba\" mode=\"assign\"><const>none</const></edit>\n"
       "    <edit name=\"lcdfilter\" mode=\"assign\"><const>lcddefault</const></edit>\n"
       "    <edit name=\"embeddedbitmap\" mode=\"assign\"><bool>false</bool></edit>\n"
       "  </match>\n";
  c += "</fontconfig>\n";
  return c;
}

bool PinHeadlessFonts(std::string& why) {
  if (!PinFolder().empty()) return true;
  const THeadlessFontSet set = FindHeadlessFontSet();
  if (set.liberationDir.empty() || set.dejavuDir.empty()) {
    why = "the headless font set is not installed (Debian packages fonts-liberation2 and fonts-dejavu-core)";
    return false;
  }
  std::string templ = QDir::tempPath().toStdString() + "/vellion-fonts-XXXXXX";
  if (!::mkdtemp(templ.data())) {
    why = "no private folder for the font configuration in " + QDir::tempPath().toStdString();
    return false;
  }
  PinFolder() = templ;
  std::atexit(RemovePinFolder);
  const std::string file = templ + "/fonts.conf";
  const std::string text = HeadlessFontConfig(set, templ + "/cache");
  if (ReplaceFileAtomically(file, text, kAtomicScratch) != 0) {
    why = "cannot write " + file;
    return false;
  }
  ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
  ::unsetenv("FONTCONFIG_PATH");
  ::unsetenv("FONTCONFIG_SYSROOT");
  return true;
}

void RemoveHeadlessFontPin() { RemovePinFolder(); }

}  // namespace vl
