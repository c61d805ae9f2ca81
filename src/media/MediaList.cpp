// The list of playing media, over the device table.
#include "media/MediaList.h"

#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <list>
#include <map>
#include <string>

#include "actions/Interpreter.h"
#include "actions/Vars.h"
#include "media/Mci.h"
#include "media/MediaLength.h"
#include "platform/FloatHost.h"
#include "runtime/Clock.h"
#include "runtime/Global.h"
#include "runtime/Host.h"
#include "runtime/MachineFiles.h"
#include "runtime/NativePath.h"
#include "runtime/Package.h"
#include "runtime/Trace.h"

namespace vl {
namespace {

std::list<MediaEntry>& Entries() {
  static std::list<MediaEntry> list;
  return list;
}

AnsiString& ExtractErrorText() {
  static AnsiString text;
  return text;
}

// A loop's restarts are one start, traced once.
bool g_restarting = false;

// The windows PlayVideoFile shows its videos in, by device id. Each is a
// child of the main window's client area, so it may go with the window.
std::map<uint32_t, QPointer<QWidget>>& VideoWindows() {
  static std::map<uint32_t, QPointer<QWidget>> windows;
  return windows;
}

bool NativeFileExists(const AnsiString& path) {
  return MachineFiles().IsFile(PublicationReadPath(path));
}

// The device table opens names as the publication wrote them: a disk path,
// else a file of the package (extracted on first use).
std::string ResolveForDevice(const AnsiString& name) {
  if (NativeFileExists(name)) return PublicationReadPath(name);
  AnsiString path;
  int err = 0;
  int rc = ThePackage().ResolveFile(name, path, err);
  if ((rc == kExtractWritten || rc == kExtractExisting) && NativeFileExists(path)) return PublicationReadPath(path);
  return {};
}

}  // namespace

// Hooks the device table up to the player once, before the first command.
void PrepareMediaDevices() {
  static bool wired = false;
  if (wired) return;
  wired = true;
  TMciDevices& mci = TheMci();
  mci.SetFileResolver(ResolveForDevice);
  mci.SetNotifyHandler(OnMciNotify);
  mci.SetStartHandler([](const AnsiString& element) {
    if (!g_restarting) trace::Record({"sound", MediaNamePart(element)});
  });
}

namespace {

std::list<MediaEntry>::iterator FindById(uint32_t id) {
  auto& l = Entries();
  for (auto it = l.begin(); it != l.end(); ++it)
    if (it->mciId == id) return it;
  return l.end();
}

// Removes the entry first (so a notice on the way finds nothing), then
// silences and closes its device.
void StopEntry(std::list<MediaEntry>::iterator it) {
  AnsiString alias = it->alias;
  uint32_t id = it->mciId;
  std::function<void()> stopCartoon = std::move(it->stopCartoon);
  Entries().erase(it);
  if (stopCartoon) {
    stopCartoon();
    return;
  }
  if (!alias.empty()) TheMci().Send("close " + alias);
  // The device is closed, so nothing shows in its window any more.
  if (auto w = VideoWindows().find(id); w != VideoWindows().end()) {
    delete w->second.data();
    VideoWindows().erase(w);
  }
}

// A window for a video over the page area, placed as PlayVideoFile asks;
// null when there is no main window (a run without pages).
QWidget* MakeVideoWindow(const TVideoPlace& place, int naturalWidth, int naturalHeight) {
  TFloatingHost& host = FloatingHost();
  QWidget* client = host.clientArea ? host.clientArea() : nullptr;
  if (!client) return nullptr;
  const QRect page = host.pageRect ? host.pageRect() : client->rect();
  // A header without a picture size leaves the page's own.
  if (naturalWidth <= 0 || naturalHeight <= 0) {
    naturalWidth = page.width();
    naturalHeight = page.height();
  }
  const int width = std::clamp(place.width == -1 ? naturalWidth : place.width, 0, 16384);
  const int height = std::clamp(place.height == -1 ? naturalHeight : place.height, 0, 16384);
  const int left = place.left == -1 ? page.width() / 2 - width / 2 : std::clamp(place.left, -32000, 32000);
  const int top = place.top == -1 ? page.height() / 2 - height / 2 : std::clamp(place.top, -32000, 32000);
  auto* w = new QWidget(client);
  w->setObjectName("VideoWindow");
  // Black until the first picture arrives (and for good in a run that
  // shows none).
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, Qt::black);
  w->setPalette(pal);
  w->setAutoFillBackground(true);
  w->setGeometry(page.left() + left, page.top() + top, width, height);
  w->raise();
  w->show();
  return w;
}

}  // namespace

void OnMciNotify(uint32_t id, int code) {
  auto it = FindById(id);
  if (it == Entries().end()) return;
  if (code == kMciNotifyAborted) return;
  // A medium of no length would restart for ever without time passing: its
  // loop ends instead.
  if (code == kMciNotifySuccessful && it->mode == kMediaLoop &&
      TheMci().Send("status " + it->alias + " length").text != "0") {
    if (SendMediaRestart("play " + it->alias + " from 0 notify").code == kMciOk) return;
  }
  StopEntry(it);
}

MciReply SendMediaRestart(std::string_view command) {
  PrepareMediaDevices();
  g_restarting = true;
  MciReply r = TheMci().Send(command);
  g_restarting = false;
  return r;
}

namespace {

// The extension in upper case occurs within `set` (".WAV", ".MID.RMI"), so
// ".WA" and ".MI" count too; a name without an extension is in no set.
bool ExtIn(const AnsiString& upperExt, std::string_view set) {
  return !upperExt.empty() && set.find(upperExt) != std::string_view::npos;
}

AnsiString UpperExt(const AnsiString& path) {
  AnsiString name = MediaNamePart(path);
  size_t dot = name.find_last_of('.');
  return dot == AnsiString::npos ? AnsiString() : AnsiUpper(name.substr(dot));
}

AnsiString NextAlias() {
  // The tick count names the device; two starts in one millisecond get a
  // serial so the second does not fail as a duplicate.
  static int serial = 0;
  AnsiString base = "VLMedia" + std::to_string(TheClock().NowMs());
  AnsiString alias = base;
  while (TheMci().IdOf(alias)) alias = base + "_" + std::to_string(++serial);
  return alias;
}

// The device's error text without its first word.
AnsiString ErrorWithoutFirstWord(uint32_t code) {
  AnsiString t = MciErrorText(code);
  size_t sp = t.find(' ');
  return sp == AnsiString::npos ? AnsiString() : t.substr(sp + 1);
}

}  // namespace

AnsiString MediaNamePart(std::string_view path) {
  size_t p = path.find_last_of("\\/:");
  return AnsiString(p == std::string_view::npos ? path : path.substr(p + 1));
}

void SetMediaExtractErrorText(const AnsiString& text) { ExtractErrorText() = text; }

uint8_t MediaModeFromOptions(std::string_view options) {
  if (ContainsText(options, "Loop")) return kMediaLoop;
  if (ContainsText(options, "Wait")) return kMediaWait;
  return kMediaNormal;
}

int MediaCount() { return static_cast<int>(Entries().size()); }

const MediaEntry* FindMediaByName(std::string_view name) {
  AnsiString part = MediaNamePart(name);
  for (const MediaEntry& e : Entries())
    if (SameTextInvariant(MediaNamePart(e.fileName), part)) return &e;
  return nullptr;
}

void WaitForMedia(std::string_view name, const std::function<bool()>& stop) {
  AnsiString n(name);
  // Inside a Suspend the user's input waits too: the main window refuses it
  // for the length of the wait, as for a Delay, and takes it back on every
  // way out.
  struct TInputHold {
    bool on = SuspendCount() > 0;
    TInputHold() {
      if (on) Interp().BlockingState(true);
    }
    ~TInputHold() {
      if (on) Interp().BlockingState(false);
    }
  } hold;
  TheClock().RunUntil([&] { return !FindMediaByName(n) || (stop && stop()) || Terminating(); }, -1);
}

int StartMedia(const AnsiString& file, uint8_t mode, bool literal, const std::function<bool()>& stop,
               const TVideoPlace* place) {
  PrepareMediaDevices();
  AnsiString path;
  if (literal && NativeFileExists(file)) {
    path = file;
  } else {
    int err = 0;
    int rc = ThePackage().ResolveFile(file, path, err);
    if (!(rc == kExtractWritten || rc == kExtractExisting) || !NativeFileExists(path)) {
      SetLastError(MediaNamePart(file) + "|" + ExtractErrorText());
      return 0;
    }
  }
  if (FindMediaByName(path)) return 0;

  AnsiString ext = UpperExt(path);
  auto stopWhere = [](std::string_view set) {
    auto& l = Entries();
    for (auto it = l.begin(); it != l.end();) {
      auto next = std::next(it);
      if (ExtIn(UpperExt(it->fileName), set)) StopEntry(it);
      it = next;
    }
  };
  if (ExtIn(ext, ".WAV"))
    stopWhere(".WAV");
  else if (ExtIn(ext, ".MID.RMI"))
    stopWhere(".MID.RMI");

  MediaEntry entry;
  entry.mode = mode;
  entry.fileName = AnsiUpper(path);
  entry.alias = NextAlias();
  Entries().push_front(entry);
  auto it = Entries().begin();
  AnsiString fileName = it->fileName;

  MciReply r = TheMci().Send("open \"" + path + "\" alias " + it->alias + " wait");
  if (r.code == kMciOk) {
    it->mciId = TheMci().IdOf(it->alias);
    // Videos are what StopMedia "VIDEO" stops.
    MediaLengthResult header;
    if (ext != ".MP3") {
      header = MediaFileLength(PublicationReadPath(path));
      it->hasVideo = IsVideoFormat(header.format);
    }
    if (it->hasVideo && place) {
      if (QWidget* w = MakeVideoWindow(*place, header.width, header.height)) {
        VideoWindows()[it->mciId] = w;
        TheMci().SetDisplay(it->mciId, w);
        // Should the main window go first, the device shows nothing more.
        const uint32_t id = it->mciId;
        QObject::connect(w, &QObject::destroyed, [id] { TheMci().SetDisplay(id, nullptr); });
      }
    }
    MciReply p = TheMci().Send("play " + it->alias + " notify");
    if (p.code != kMciOk) r = p;
  }
  if (r.code != kMciOk) {
    SetLastError(ErrorWithoutFirstWord(r.code));
    StopEntry(it);  // closes the device when it was opened
    return 0;
  }
  // A looping wave is the system's wave sound, not a numbered device.
  int result;
  if (mode == kMediaLoop && ExtIn(ext, ".WAV")) {
    it->kind = kMediaLoopingWave;
    result = 1;
  } else {
    it->device = static_cast<uint16_t>(it->mciId);
    result = it->device;
  }
  if (mode == kMediaWait) WaitForMedia(fileName, stop);
  return result;
}

namespace {

void StopWhere(std::string_view which, bool byName) {
  auto& l = Entries();
  bool sound = !byName && SameTextInvariant(which, "SOUND"), video = !byName && SameTextInvariant(which, "VIDEO");
  AnsiString part = MediaNamePart(which);
  for (auto it = l.begin(); it != l.end();) {
    auto next = std::next(it);
    bool hit = (!byName && which.empty()) || (sound && !it->hasVideo) || (video && it->hasVideo) ||
               (!sound && !video && SameTextInvariant(MediaNamePart(it->fileName), part));
    if (hit) StopEntry(it);
    it = next;
  }
}

}  // namespace

void StopMedia(std::string_view which) { StopWhere(which, false); }

void StopMediaNamed(std::string_view name) { StopWhere(name, true); }

uint32_t AddCartoonEntry(const AnsiString& fileName, std::function<void()> stop) {
  // Cartoons have no device: their keys count down from the top so they
  // never meet a device's id.
  static uint32_t next = 0xFFFFFFFFu;
  MediaEntry entry;
  entry.fileName = AnsiUpper(fileName);
  entry.kind = kMediaCartoon;
  entry.hasVideo = true;
  entry.mciId = next--;
  entry.stopCartoon = std::move(stop);
  Entries().push_front(std::move(entry));
  return Entries().front().mciId;
}

void RemoveCartoonEntry(uint32_t key) {
  auto it = FindById(key);
  if (it != Entries().end() && it->kind == kMediaCartoon) Entries().erase(it);
}

void StopAllMedia() {
  while (!Entries().empty()) StopEntry(Entries().begin());
  TheMci().CloseAll();
}

}  // namespace vl
