// The Flash object on the Ruffle web player: the movie is read from the
// package (or the disk) through the pane's own scheme, the commands are
// Ruffle's player interface, and what the movie sends (FSCommand) is
// collected by the page, which then changes its title: the object takes it
// when the pane reports the new title, never by asking on a timer.
#include "objects/ObjFlash.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QVariantMap>
#include <map>

#include "actions/ActionText.h"
#include "actions/Interpreter.h"
#include "actions/Vars.h"
#include "objects/PageObjects.h"
#include "platform/WinPath.h"
#include "runtime/Global.h"
#include "runtime/Machine.h"
#include "runtime/MachineFiles.h"
#include "runtime/Messages.h"
#include "runtime/Package.h"
#include "runtime/RealTimeHold.h"

namespace vl {

namespace {

const char* const kNoPlayerNotice = "Requires Flash Player";

// The engine lets pages fetch() only from the web's own schemes; the movie
// player fetches its WebAssembly and the movie, so those requests to the
// pane's scheme go through XMLHttpRequest, which the scheme allows.
const char* const kFetchShim = R"JS(
(function () {
  var original = window.fetch;
  window.fetch = function (input, init) {
    var url = typeof input === 'string' ? input : (input && input.url) || String(input);
    if (url.indexOf('vellion-flash:') !== 0) return original.apply(this, arguments);
    return new Promise(function (resolve, reject) {
      var x = new XMLHttpRequest();
      x.open('GET', url);
      x.responseType = 'arraybuffer';
      x.onload = function () {
        var type = /\.wasm$/.test(url) ? 'application/wasm' : (x.getResponseHeader('Content-Type') || 'application/octet-stream');
        resolve(new Response(x.response, {status: 200, headers: {'Content-Type': type}}));
      };
      x.onerror = function () { reject(new TypeError('Failed to fetch ' + url)); };
      x.send();
    });
  };
})();
)JS";

std::map<QString, PaneFileReader>& PaneFiles() {
  static std::map<QString, PaneFileReader> files;
  return files;
}


}  // namespace

void RegisterPaneFile(const QString& token, PaneFileReader reader) { PaneFiles()[token] = std::move(reader); }
void UnregisterPaneFile(const QString& token) { PaneFiles().erase(token); }
bool ReadPaneFile(const QString& token, QByteArray& data) {
  auto it = PaneFiles().find(token);
  return it != PaneFiles().end() && it->second(data);
}

QString RuffleFolder() {
  FileSystem& files = MachineFiles();
  std::vector<std::string> candidates;
  if (const auto dir = MachineEnv().Get("VL_RUFFLE_DIR"); dir && !dir->empty()) candidates.push_back(*dir);
  // The program's own folder, also before (or without) an application
  // object: vlpack's check asks too.
  std::string exe;
  if (files.RealPath("/proc/self/exe", exe) == 0 && exe.find('/') != std::string::npos) {
    const std::string app = exe.substr(0, exe.find_last_of('/'));
    for (const char* up : {"/../share/vellion/ruffle", "/../ruffle", "/../../ruffle"}) candidates.push_back(app + up);
  }
  candidates.push_back("/usr/local/share/vellion/ruffle");
  candidates.push_back("/usr/share/vellion/ruffle");
  FileInfo info;
  std::string real;
  for (const std::string& c : candidates)
    if (files.Stat(c + "/ruffle.js", info) == 0 && files.RealPath(c, real) == 0)
      return QFile::decodeName(QByteArray::fromStdString(real));
  return {};
}

TVellionFlash::TVellionFlash(QWidget* owner, int objType) : TWebPaneObj(owner, objType) {
  // Both timers are one-shot: each tick arms the next while it is wanted.
  poll_.SetOnTimer([this] { Poll(); });
  watch_.SetOnTimer([this] {
    QPointer<TVellionFlash> self(this);
    if (Watch() && self && pane_) watch_.SetInterval(100);
  });
}

TVellionFlash::~TVellionFlash() { DestroyPane(); }

bool TVellionFlash::ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) {
  switch (key.id) {
    case TPubKey::FileName: FileName = key.raw; return true;
    case TPubKey::ImageStyle: ScaleMode = static_cast<int>(key.number); return true;
    case TPubKey::AutoStart: AutoStart = key.flag; return true;
    case TPubKey::AutoRewind: AutoRewind = key.flag; return true;
    case TPubKey::LoopPlayback: Loop = key.flag; return true;
    case TPubKey::ContextMenu: AllowContextMenu = key.flag; return true;
    case TPubKey::EnhSecurity: AllowScriptAccess = !key.flag; return true;
    case TPubKey::UseBkndColor: UseBackgroundColor = key.flag; return true;
    case TPubKey::UseInternalLoop: UseFlashLoopSettings = key.flag; return true;
    case TPubKey::NavCompAction: LoadedAction = TextValue(key); return true;
    case TPubKey::ObjDoneAction: DoneAction = key.Action(); return true;
    case TPubKey::ObjCancelAction: CancelAction = key.Action(); return true;
    default: return TVellionObj::ApplyKey(key, ctx);
  }
}

void TVellionFlash::Loaded() {
  fileUsesVariables_ = FileName.find('[') != AnsiString::npos;
  if (fileUsesVariables_) WatchVariablesIn(FileName);
}

void TVellionFlash::DrawShape(QPainter& p) {
  TVellionObj::DrawShape(p);
  if (!pane_) DrawNotice(p, kNoPlayerNotice);
}

void TVellionFlash::CreatePlayer() {
  if (pane_ || !WebPaneAvailable() || RuffleFolder().isEmpty()) return;
  TWebPaneOptions o;
  o.allowContextMenu = AllowContextMenu;
  o.hideScrollBars = true;
  // The page changes its title when it has news (the movie loaded, a
  // command): the object takes them once the engine's callback is over.
  TWebPaneEvents ev;
  QPointer<TVellionFlash> self(this);
  ev.titleChanged = [self](const QString&) {
    if (self) self->poll_.SetInterval(1);
  };
  pane_ = MakeWebPane(this, o, std::move(ev));
  if (!pane_) return;
  pane_->Widget()->setGeometry(rect());
  pane_->Widget()->setVisible(VisibleState);
  update();
}

void TVellionFlash::DestroyPane() {
  loadHoldEnd_.Stop();
  loadHold_.reset();
  poll_.Stop();
  watch_.Stop();
  if (!token_.isEmpty()) UnregisterPaneFile(token_);
  token_.clear();
  isOpen_ = false;
  if (!pane_) return;
  std::unique_ptr<TWebPane> pane = std::move(pane_);
  pane.reset();
  update();
}

// The notice a movie that cannot play leaves in its rectangle, in the
// object's text colour and font, centred.
QString TVellionFlash::NoticeBody(const QString& text) const {
  const QFont f = ObjectFont();
  return QStringLiteral("<div style=\"display:flex;align-items:center;justify-content:center;height:100%;"
                        "text-align:center;padding:4px;box-sizing:border-box;color:%1;font-family:'%2';"
                        "font-size:%3px\" role=\"alert\">%4</div>")
      .arg(DisplayColor(FontColor).name(), f.family().toHtmlEscaped(), QString::number(std::max(8, f.pixelSize() > 0 ? f.pixelSize() : f.pointSize() * 4 / 3)),
           text.toHtmlEscaped());
}

QString TVellionFlash::NoticeHtml(const QString& text) const {
  return QStringLiteral("<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;overflow:hidden}</style>"
                        "</head><body>") +
         NoticeBody(text) + QStringLiteral("</body></html>");
}

namespace {
// A Flash movie starts with "FWS" (plain), "CWS" (zlib) or "ZWS" (LZMA).
bool IsFlashMovie(const QByteArray& data) {
  return data.size() >= 8 && (data[0] == 'F' || data[0] == 'C' || data[0] == 'Z') && data[1] == 'W' &&
         data[2] == 'S';
}
}  // namespace

void TVellionFlash::Load() {
  if (!pane_) return;
  paused_ = false;
  looping_ = false;
  loadedSent_ = false;
  sawPlaying_ = false;
  totalFrames_ = -1;
  watch_.Stop();
  if (!token_.isEmpty()) UnregisterPaneFile(token_);
  token_.clear();
  isOpen_ = false;
  if (FileName.empty()) return;
  const AnsiString name = ResolveObjectFileName(FileName);
  PaneFileReader reader;
  TPackage& pkg = ThePackage();
  const AnsiString entry = pkg.IsOpen() ? pkg.ResolveBareName(FileNamePart(name)) : AnsiString();
  if (pkg.IsOpen() && pkg.FindEntry(entry)) {
    reader = [entry](QByteArray& data) {
      std::string bytes;
      if (ThePackage().LoadEntryToMemory(entry, bytes) != 0) return false;
      data = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
      return true;
    };
  } else {
    const std::string path = HostFilePath(name);
    if (!MachineFiles().IsFile(path)) {
      SetLastError(Msg(204));
      return;
    }
    reader = [path](QByteArray& data) {
      std::string bytes;
      if (MachineFiles().ReadWhole(path, bytes) != 0) return false;
      data = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
      return true;
    };
  }
  // The movie control takes movies only: any other file is refused, and the
  // object stays closed (its commands do nothing, no movie action runs).
  {
    QByteArray head;
    if (!reader(head) || !IsFlashMovie(head)) {
      // Whatever movie played before goes; the rectangle says why nothing
      // plays in it (a blank one would leave the user guessing).
      pane_->LoadHtml(NoticeHtml(AnsiToQString(FileNamePart(name)) + QStringLiteral(" is not a Flash movie: it cannot be played.")),
                      QUrl(QString(kFlashScheme) + ":/"));
      // Reported as a missing file is: in [LastError].
      SetLastError(ErrorText(106));
      return;
    }
  }
  static int counter = 0;
  token_ = "m" + QString::number(++counter);
  RegisterPaneFile(token_, std::move(reader));
  const QString movie = QString(kFlashScheme) + ":/movie/" + token_ + "/" +
                        QString::fromUtf8(QUrl::toPercentEncoding(AnsiToQString(FileNamePart(name))));
  static const char* const kScales[] = {"showAll", "noBorder", "exactFit", "noScale"};
  const QString scale = kScales[ScaleMode >= 0 && ScaleMode <= 3 ? ScaleMode : 0];
  const QColor bg = DisplayColor(FillColor);
  const bool autoplay = AutoStart;
  looping_ = Loop;
  const QString html =
      "<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;overflow:hidden}"
      "#p{width:100%;height:100%;display:block}</style>"
      "<script>" + QString(kFetchShim) + "</script>"
      "<script src=\"" + QString(kFlashScheme) + ":/ruffle/ruffle.js\"></script></head><body><script>\n"
      "window.__vl = {cmds: [], loaded: false, frames: -1, error: '', news: 0};\n"
      "window.__vlNews = function () { document.title = 'news ' + (++window.__vl.news); };\n"
      "window.RufflePlayer = window.RufflePlayer || {};\n"
      "window.RufflePlayer.config = {publicPath: '" + QString(kFlashScheme) + ":/ruffle/', polyfills: false,"
      " autoplay: '" + (autoplay ? "on" : "off") + "', unmuteOverlay: 'hidden', splashScreen: false,"
      " contextMenu: '" + (AllowContextMenu ? "on" : "off") + "', scale: '" + scale + "', letterbox: 'on',"
      " backgroundColor: " + (UseBackgroundColor ? JsStringLiteral(bg.name()) : QString("null")) + ","
      " allowScriptAccess: " + (AllowScriptAccess ? "true" : "false") + ", openUrlMode: 'deny',"
      // Safe mode: a movie's own requests (loadVariables, getURL, sockets)
      // are refused by the player too, not only by the pane.
      + (!TheMachine().Lets(MachineLeave::PaneNetwork) ? QString(" allowNetworking: 'none',") : QString()) +
      " warnOnUnsupportedContent: false,"
      " showSwfDownload: false, logLevel: 'error'};\n"
      "var player = window.RufflePlayer.newest().createPlayer();\n"
      "player.id = 'p';\n"
      "document.body.appendChild(player);\n"
      "player.onFSCommand = function (c, a) { window.__vl.cmds.push([String(c), String(a)]);"
      " window.__vlNews(); return true; };\n"
      "player.addEventListener('loadedmetadata', function () { window.__vl.loaded = true;"
      " try { window.__vl.frames = player.metadata.numFrames; } catch (e) {} window.__vlNews(); });\n"
      "window.__vlLoad = function (play) { window.__vl.loaded = false;"
      " return player.load({url: " + JsStringLiteral(movie) + ", autoplay: play ? 'on' : 'off'})"
      ".catch(function (e) { window.__vl.error = String(e); document.body.innerHTML = " +
      JsStringLiteral(NoticeBody(AnsiToQString(FileNamePart(name)) + QStringLiteral(": this movie cannot be played."))) +
      "; }); };\n"
      "window.__vlLoad(" + (autoplay ? "true" : "false") + ");\n"
      "</script></body></html>";
  pane_->LoadHtml(html, QUrl(QString(kFlashScheme) + ":/"));
  isOpen_ = true;
  // The movie player starts (compiles its WebAssembly) and loads the movie
  // in the engine's time: virtual time follows real time until the movie is
  // loaded, or for 20 seconds at most.
  loadHold_ = std::make_unique<RealTimeHold>();
  loadHoldEnd_.SetOnTimer([this] { loadHold_.reset(); });
  loadHoldEnd_.SetInterval(20000);
  if (autoplay) watch_.SetInterval(100);
}

bool TVellionFlash::Call(const QString& script, QVariant* result) {
  if (!pane_) return false;
  pane_->WaitReady(15000);
  if (!pane_) return false;
  QVariant r;
  QString error;
  const bool ok = pane_->RunScript(script, false, r, error);
  if (result) *result = r;
  return ok;
}

void TVellionFlash::Poll() {
  QVariant r;
  QPointer<TVellionFlash> self(this);
  if (!pane_ || !isOpen_) return;
  // News that came while the page still loads is taken once it has.
  if (pane_->Loading()) {
    poll_.SetInterval(100);
    return;
  }
  if (!Call("(function(){var v=window.__vl||{};var c=v.cmds||[];v.cmds=[];var p=document.getElementById('p');"
            "return {loaded:!!v.loaded,frames:v.frames,playing:p?!!p.isPlaying:false,cmds:c};})()",
            &r) ||
      !self)
    return;
  const QVariantMap m = r.toMap();
  if (m.value("loaded").toBool() && !loadedSent_) {
    loadedSent_ = true;
    totalFrames_ = m.value("frames").toInt();
    // The movie's first frames are drawn in the engine's time.
    loadHoldEnd_.SetInterval(300);
    RunObjectAction(LoadedAction, evMovieLoaded, 0);
  }
  for (const QVariant& c : m.value("cmds").toList()) {
    const QVariantList pair = c.toList();
    if (pair.size() == 2 && self) MovieCommand(QStringToAnsi(pair[0].toString()), QStringToAnsi(pair[1].toString()));
  }
}

void TVellionFlash::MovieCommand(const AnsiString& command, const AnsiString& args) {
  if (!AllowScriptAccess) return;
  if (SameTextInvariant(command, "vellion")) {
    RunObjectAction(args, evMovieCommand, 0);
    return;
  }
  const AnsiString label = name_ + "_FSCommand";
  if (FindLabel(SplitActionLines(SubroutineText()), label) == 0) return;
  SetVariable("[" + name_ + ".fsCommand]", command);
  SetVariable("[" + name_ + ".fsArgs]", args);
  QPointer<TVellionFlash> self(this);
  TheClock().StartTimer(0, [self, label] {
    if (self) RunSubroutine(label, kFlagSuspended);
  });
}

bool TVellionFlash::Watch() {
  if (!isOpen_) return false;
  QVariant r;
  if (!Call("(function(){var p=document.getElementById('p');return p?!!p.isPlaying:false;})()", &r)) return true;
  // Until the movie has started there is nothing to watch for.
  if (r.toBool()) sawPlaying_ = true;
  if (r.toBool() || paused_ || !sawPlaying_) return true;
  sawPlaying_ = false;
  if (AutoRewind || looping_) Rewind();
  if (looping_) {
    Play(true);
    return false;
  }
  RunObjectAction(DoneAction, evDone, 0);
  return false;
}

void TVellionFlash::Play(bool loop) {
  if (!pane_ || !isOpen_) return;
  looping_ = loop;
  paused_ = false;
  sawPlaying_ = false;
  Call("document.getElementById('p').play()");
  watch_.SetInterval(100);
}

void TVellionFlash::Pause() {
  if (!pane_ || !isOpen_) return;
  QVariant r;
  if (!Call("(function(){var p=document.getElementById('p');return p?!!p.isPlaying:false;})()", &r)) return;
  if (r.toBool()) {
    Call("document.getElementById('p').pause()");
    paused_ = true;
  } else if (paused_) {
    Call("document.getElementById('p').play()");
    paused_ = false;
  }
}

void TVellionFlash::Stop() {
  if (!pane_ || !isOpen_) return;
  watch_.Stop();
  looping_ = false;
  paused_ = false;
  QVariant r;
  Call("(function(){var p=document.getElementById('p');var was=p?!!p.isPlaying:false;if(p)p.pause();return was;})()",
       &r);
  if (AutoRewind) Rewind();
  if (r.toBool()) RunObjectAction(CancelAction, evCancel, 0);
}

void TVellionFlash::Rewind() {
  // Ruffle cannot seek: the movie starts again from its first frame, playing
  // when it was playing.
  if (!pane_ || !isOpen_) return;
  Call("(function(){var p=document.getElementById('p');window.__vlLoad(p?!!p.isPlaying:false);})()");
  loadedSent_ = true;
}

void TVellionFlash::OnPageEnter() {
  showing_ = true;
  CreatePlayer();
}

void TVellionFlash::OnPageShown() {
  if (!pane_) CreatePlayer();
  if (!isOpen_ && !FileName.empty()) Load();
}

void TVellionFlash::OnPageLeave() {
  showing_ = false;
  DestroyPane();
}

void TVellionFlash::OnVarChanged(const AnsiString& bracketName, const AnsiString& value) {
  TVellionObj::OnVarChanged(bracketName, value);
  if (fileUsesVariables_ && TextUsesVariable(FileName, bracketName) && pane_) Load();
}

bool TVellionFlash::CommandSetFileName(const AnsiString& file) {
  FileName = file;
  fileUsesVariables_ = FileName.find('[') != AnsiString::npos;
  if (fileUsesVariables_) WatchVariablesIn(FileName);
  if (pane_) Load();
  return true;
}

bool TVellionFlash::CommandInfo(int word, AnsiString& out) const {
  if (word == 7) {
    out = FileName;
    return true;
  }
  if (word == 12) {
    out = isOpen_ && totalFrames_ >= 0 ? std::to_string(totalFrames_) : AnsiString();
    return true;
  }
  return false;
}

bool TVellionFlash::CommandRefresh() {
  DestroyPane();
  CreatePlayer();
  if (!FileName.empty()) Load();
  return true;
}

VL_OBJECT_CLASS(TVellionFlash);

}  // namespace vl
