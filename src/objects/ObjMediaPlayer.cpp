// The media player object: its device, its tool bar and position bar, and
// the events of play, pause, end and cancel.
#include "objects/ObjMediaPlayer.h"

#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <algorithm>
#include <charconv>
#include <string>

#include "actions/Vars.h"
#include "images/PictureCache.h"
#include "media/Mci.h"
#include "media/MediaLength.h"
#include "media/MediaList.h"
#include "objects/ObjButtons.h"
#include "objects/ObjTrackBar.h"
#include "objects/PageObjects.h"
#include "runtime/MachineFiles.h"
#include "runtime/NativePath.h"
#include "runtime/Package.h"

namespace vl {

namespace {

// The position refresh interval in milliseconds; Play, resuming from pause and each Tick set the
// timer to it, so the bar or variable follows play ten times a second.
constexpr int64_t kPositionTickMs = 100;
// Used in pixels for both sides of a button, and for the height of a position bar part, when its
// picture's size can't be had.
constexpr int kDefaultPart = 20;        // a button or bar part without its picture
// The position bar's width in pixels when the track picture has no size.
constexpr int kDefaultTrackWidth = 100;

// In button order: index 0 plays, 1 pauses, 2 stops, matching buttons_ and the numbers 1 to 3
// taken by Button().
const char* const kButtonPictures[3] = {"LettoreMultimedialeRiproduci.png", "LettoreMultimedialePausa.png",
                                        "LettoreMultimedialeInterrompi.png"};
const char* const kThumbPicture = "LettoreMultimedialeInterruttore.png";
const char* const kTrackPicture = "LettoreMultimedialeTraccia.png";

// An empty QSize means the cache gave no info or a side that isn't positive; LayOut reads that as
// "use the default part size".
QSize PictureSize(const char* file) {
  TPictureInfo info;
  if (!ThePictureCache().GetPictureInfo(ResolveObjectFileName(file), info) || info.width <= 0 || info.height <= 0)
    return {};
  return {info.width, info.height};
}

// Parses a device status reply as a decimal integer; from_chars stops at the first non-digit, so
// "1234x" gives 1234, while an empty or non-numeric reply, or leading blanks, give 0.
int64_t ToMs(const AnsiString& text) {
  int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc() ? v : 0;
}

// Each player's device gets a name of its own in the device table.
AnsiString NextAlias() {
  // One counter for all players in the process; it only grows, so each Open gets a new alias
  // (VLPlayer1, VLPlayer2, ...) and never reuses a closed device's name.
  static int serial = 0;
  return "VLPlayer" + std::to_string(++serial);
}

}  // namespace

// The strip at the bottom holding the buttons and the position bar, in the
// object's colours; a line in the object's line colour parts it from the
// picture when the object has an outline.
class TVellionMediaToolBar : public TVellionObj {
 public:
  // The strip draws no outline of its own; its separator comes from DrawShape, using the player's
  // line width and colour.
  TVellionMediaToolBar(QWidget* owner, const TVellionObj& player) : TVellionObj(owner, 0), player_(player) {
    SetLineWidth(0);
  }
  void DrawShape(QPainter& p) override {
    TVellionObj::DrawShape(p);
    // The separator is the strip's top pixel row, across its full width.
    if (player_.LineWidth() > 0) {
      p.setPen(DisplayColor(player_.LineColor));
      p.drawLine(0, 0, width() - 1, 0);
    }
  }

 private:
  // A reference, so a change to the player's line width or colour shows at the strip's next paint.
  const TVellionObj& player_;
};

TVellionMediaPlayer::TVellionMediaPlayer(QWidget* owner, int objType) : TVellionObj(owner, objType) {
  positionTimer_.SetOnTimer([this] { Tick(); });
}

// Close replaces the device's notify handler with an empty one and closes the device, so the
// player's own Notified is no longer called once the object is destroyed.
TVellionMediaPlayer::~TVellionMediaPlayer() { Close(); }

// Returns true for each key handled here; any other key goes to the base reader.
bool TVellionMediaPlayer::ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) {
  switch (key.id) {
    case TPubKey::FileName: SetFileName(key.raw); return true;
    // A name of blanks alone counts as none; otherwise it is normalized, so later comparisons in
    // OnVarChanged meet one form.
    case TPubKey::VarName: VarName = TrimView(key.raw).empty() ? AnsiString() : NormalizeVarName(key.raw); return true;
    case TPubKey::LoopPlayback: Loop = key.flag; return true;
    case TPubKey::ShowControls: ShowControls = key.flag; return true;
    case TPubKey::PictStyle:
      // Out of range: ignored, as the reader does for every such key.
      if (key.number >= 0 && key.number <= 6) PaintMode = key.number;
      return true;
    case TPubKey::ObjPlayAction: PlayAction = key.Action(); return true;
    case TPubKey::ObjDoneAction: DoneAction = key.Action(); return true;
    case TPubKey::ObjCancelAction: CancelAction = key.Action(); return true;
    default: return TVellionObj::ApplyKey(key, ctx);
  }
}

// Watching starts once all keys are read, so only the final VarName is watched.
void TVellionMediaPlayer::Loaded() {
  if (!VarName.empty()) WatchVariable(VarName);
}

void TVellionMediaPlayer::SetFileName(std::string_view name) {
  // The same name does nothing only while a device is open; with none open it falls through, so
  // setting it again retries the open.
  if (name == fileName_ && IsOpen()) return;
  fileName_ = AnsiString(name);
  // A '[' means the name is built from variables; those are watched, and OnVarChanged reopens the
  // file when one changes.
  usesVariables_ = fileName_.find('[') != AnsiString::npos;
  if (usesVariables_) WatchVariablesIn(fileName_);
  // While keys are still being read, or while the page is not shown, only the name is stored;
  // OnPageShown opens it later.
  if (!Reading() && showing_) Open();
}

// --- the player's parts ---

void TVellionMediaPlayer::CreatePlayer() {
  // The parts exist only between page entry and leave; DestroyPlayer deletes them, the QPointers
  // go null, and the next entry builds them again.
  if (view_) return;
  // view_ is the picture area above the strip; box_ inside it is the surface handed to the device
  // in Open for a video.
  view_ = new QWidget(this);
  box_ = new QWidget(view_);
  // The box is black while a video is open (its pictures come from the
  // sink, or never in a run that shows none); otherwise the object's fill
  // shows through it.
  QPalette pal = box_->palette();
  pal.setColor(QPalette::Window, Qt::black);
  box_->setPalette(pal);
  view_->show();
  box_->show();
  // ShowControls is read here only, so a change takes effect at the next page entry.
  if (ShowControls) {
    toolBar_ = new TVellionMediaToolBar(this, *this);
    toolBar_->FillColor = FillColor;
    toolBar_->SetFillPattern(FillPattern());
    for (int i = 0; i < 3; ++i) {
      auto* b = new TVellionPushBtn(toolBar_, 3);
      b->StandAlone = true;
      b->ImageStyle = vlbsLibrary;
      b->LibImage = kButtonPictures[i];
      b->BevelWidth = 0;
      b->Loaded();
      // Captured by value: 1 plays and queues the play action, 2 toggles pause, anything else is
      // Stop, which also queues the cancel action.
      const int number = i + 1;
      b->OnClick = [this, number] {
        if (number == 1) Play();
        else if (number == 2) Pause();
        else Stop();
      };
      b->show();
      buttons_[i] = b;
    }
    track_ = new TVellionTrackBar(toolBar_, 16);
    track_->ThumbImageFile = kThumbPicture;
    track_->TrackImageFile = kTrackPicture;
    // The bar writes the shared variable through PositionBarChanged; without a bar the player
    // writes it itself, here, in Open and in ShowPosition.
    track_->VarName = VarName;
    track_->OnChange = [this] { PositionBarChanged(); };
    // Stays disabled until Open finds the file and sets the bar's maximum.
    track_->SetEnabledState(false);
    track_->show();
    toolBar_->show();
  } else if (!VarName.empty()) {
    // With no controls the variable starts at position 0.
    SetVariable(VarName, "0");
  }
  // No device is open yet, so UpdateButtons leaves all three buttons disabled.
  LayOut();
  UpdateButtons();
}

void TVellionMediaPlayer::DestroyPlayer() {
  // The timer stops first, so no Tick reaches parts being deleted; deleting the strip takes its
  // buttons and bar, deleting the view takes the box.
  positionTimer_.Stop();
  delete toolBar_.data();
  delete view_.data();
}

void TVellionMediaPlayer::LayOut() {
  // A resize can arrive before CreatePlayer or after DestroyPlayer; there is nothing to place
  // then.
  if (!view_) return;
  const int lw = LineWidth();
  // inner lies inside the outline on every side.
  QRect inner = rect().adjusted(lw, lw, -lw, -lw);
  if (toolBar_) {
    // Buttons a third of their picture wide (three frames), the bar's parts
    // 4 pixels taller than their pictures; the strip is the tallest part
    // plus 6, plus the line over it.
    int x = 0, tallest = 0;
    QSize sizes[3];
    for (int i = 0; i < 3; ++i) {
      QSize pic = PictureSize(kButtonPictures[i]);
      sizes[i] = pic.isEmpty() ? QSize(kDefaultPart, kDefaultPart) : QSize(std::max(1, pic.width() / 3), pic.height());
      tallest = std::max(tallest, sizes[i].height());
    }
    const QSize thumb = PictureSize(kThumbPicture), trackPic = PictureSize(kTrackPicture);
    const int thumbH = thumb.isEmpty() ? kDefaultPart : thumb.height() + 4;
    const int trackH = trackPic.isEmpty() ? kDefaultPart : trackPic.height() + 4;
    const int trackWidth = trackPic.isEmpty() ? kDefaultTrackWidth : trackPic.width();
    // Example: button pictures 60x20 give 20x20 buttons; a 10x16 thumb gives thumbH 20, a 200x8
    // track trackH 12, so barH 16 and tallest 20; with an outline the strip is 20+6+1 = 27 high,
    // buttons at x 0, 20 and 40, the bar at x 64, y 1+(26-16)/2 = 6.
    const int barH = std::max(thumbH, trackH) - 4;
    tallest = std::max(tallest, barH);
    const int stripH = tallest + 6 + (lw > 0 ? 1 : 0);
    // inner.bottom() + 1 is the row just below inner, so the strip takes its last stripH rows at
    // full inner width.
    toolBar_->setGeometry(inner.left(), inner.bottom() + 1 - stripH, inner.width(), stripH);
    // top skips the separator row; each part is centred in the rows left below it.
    const int top = lw > 0 ? 1 : 0, room = stripH - top;
    for (int i = 0; i < 3; ++i) {
      buttons_[i]->setGeometry(x, top + (room - sizes[i].height()) / 2, sizes[i].width(), sizes[i].height());
      x += sizes[i].width();
    }
    const int left = x + 4;
    // The bar keeps a 4-pixel right margin and its width never goes below 0.
    track_->setGeometry(left, top + (room - barH) / 2, std::max(0, std::min(inner.width() - left - 4, trackWidth)),
                        barH);
    inner.setBottom(inner.bottom() - stripH);
  }
  view_->setGeometry(inner);
  QRect box(QPoint(0, 0), inner.size());
  // For sound, or PaintMode 1, the box covers the whole view; otherwise it is centred at the
  // video's size (fitted in mode 2), so in other modes a 640x480 video in a 320x240 view sits at
  // (-160,-120) and the view clips it.
  if (HasVideo() && PaintMode != 1) {
    int w = natural_.width(), h = natural_.height();
    if (PaintMode == 2) FitInside(inner.width(), inner.height(), w, h);
    box = QRect((inner.width() - w) / 2, (inner.height() - h) / 2, w, h);
  }
  box_->setGeometry(box);
  // Only a video gets the black fill; with sound the box stays unfilled and the object's fill
  // shows through.
  box_->setAutoFillBackground(HasVideo());
}

void TVellionMediaPlayer::resizeEvent(QResizeEvent* e) {
  TVellionObj::resizeEvent(e);
  LayOut();
}

void TVellionMediaPlayer::UpdateButtons() {
  if (!toolBar_) return;
  // Paused() asks the device each time; play is enabled when open and not playing (paused
  // included), pause and stop when playing or paused.
  const bool open = IsOpen(), paused = Paused();
  buttons_[0]->SetEnabledState(open && !playing_);
  buttons_[1]->SetEnabledState(open && (playing_ || paused));
  buttons_[2]->SetEnabledState(open && (playing_ || paused));
}

TVellionPushBtn* TVellionMediaPlayer::Button(int number) const {
  // Out-of-range numbers give null, and so does every number while the parts don't exist.
  return number >= 1 && number <= 3 ? buttons_[number - 1].data() : nullptr;
}

TVellionTrackBar* TVellionMediaPlayer::PositionBar() const { return track_.data(); }

// --- the file ---

void TVellionMediaPlayer::Open() {
  // Every open starts from no device; on any failure below, device_ stays 0 and IsOpen() is false.
  Close();
  const AnsiString name = ResolveObjectFileName(fileName_);
  AnsiString path;
  bool found = false;
  // An empty or blank name is no error: the controls just stay disabled; a name that can't be
  // found sets the last error from ErrorText(2).
  if (!TrimView(name).empty()) {
    int err = 0;
    int rc = ThePackage().ResolveFile(name, path, err);
    // Found only when the package reports the file written or already there, and its read path is
    // a file.
    found = (rc == kExtractWritten || rc == kExtractExisting) && MachineFiles().IsFile(PublicationReadPath(path));
  }
  if (!found) {
    if (track_) track_->SetEnabledState(false);
    if (!TrimView(name).empty()) SetLastError(ErrorText(2));
    UpdateButtons();
    return;
  }
  PrepareMediaDevices();
  const AnsiString alias = NextAlias();
  MciReply r = TheMci().Send("open \"" + path + "\" alias " + alias + " wait");
  if (r.code != kMciOk) {
    SetLastError(MciErrorText(r.code));
    UpdateButtons();
    return;
  }
  alias_ = alias;
  device_ = TheMci().IdOf(alias_);
  // The device's completion codes reach Notified through this handler; Close swaps it for an empty
  // one before closing.
  TheMci().SetDeviceNotifyHandler(device_, [this](uint32_t, int code) { Notified(code); });
  MediaLengthResult header = MediaFileLength(PublicationReadPath(path));
  // Only a video format with a positive width and height gets natural_ and the display box; sound
  // leaves natural_ empty, so HasVideo() is false.
  if (IsVideoFormat(header.format) && header.width > 0 && header.height > 0) {
    natural_ = QSize(header.width, header.height);
    TheMci().SetDisplay(device_, box_);
  }
  // Laid out again now natural_ is known, so the box takes the video's size.
  LayOut();
  if (track_) {
    // At least 1, so a zero or unreadable length still gives the bar a range; at most a billion,
    // so the value fits an int.
    track_->SetMaximum(static_cast<int>(std::clamp<int64_t>(Length(), 1, 1000000000)));
    track_->SetValue(static_cast<int>(Position()), true);
    track_->update();
    track_->SetEnabledState(true);
  } else if (!VarName.empty()) {
    // Without a bar, the variable receives the opening position directly.
    SetVariable(VarName, std::to_string(Position()));
  }
  SetLastError("");
  UpdateButtons();
}

void TVellionMediaPlayer::Close() {
  positionTimer_.Stop();
  playing_ = false;
  natural_ = QSize();
  if (device_) {
    // Our handler goes first, so closing tells this object nothing.
    TheMci().SetDeviceNotifyHandler(device_, [](uint32_t, int) {});
    TheMci().Send("close " + alias_);
  }
  // Cleared whether or not a device was open, so Close works in any state; the destructor, Open
  // and OnPageLeave all rely on that.
  device_ = 0;
  alias_.clear();
  // The box goes back to unfilled, so a closed player shows the object's fill.
  if (box_) box_->setAutoFillBackground(false);
}

bool TVellionMediaPlayer::Paused() const {
  return device_ && TheMci().Send("status " + alias_ + " mode").text == "paused";
}

// Position and Length ask the device on each call and return 0 with no device or a non-numeric
// reply.
int64_t TVellionMediaPlayer::Position() const {
  return device_ ? ToMs(TheMci().Send("status " + alias_ + " position").text) : 0;
}

int64_t TVellionMediaPlayer::Length() const {
  return device_ ? ToMs(TheMci().Send("status " + alias_ + " length").text) : 0;
}

// --- playing ---

void TVellionMediaPlayer::Play(bool withEvent) {
  if (!IsOpen()) return;
  playing_ = true;
  // The notify request is what brings the end of play to Notified; if the device refuses, playing_
  // is restored and the timer is never armed.
  if (TheMci().Send("play " + alias_ + " notify").code != kMciOk) {
    playing_ = false;
    UpdateButtons();
    return;
  }
  positionTimer_.SetInterval(kPositionTickMs);
  UpdateButtons();
  // Resuming from Pause never queues the play action; only Play with withEvent does.
  if (withEvent) RunObjectAction(PlayAction, evMediaPlay, 0);
}

void TVellionMediaPlayer::Pause() {
  if (!IsOpen()) return;
  if (playing_) {
    TheMci().Send("pause " + alias_);
    playing_ = false;
    positionTimer_.Stop();
    // The timer is stopped, so the position where play halted is written once here.
    ShowPosition(Position());
  } else if (Paused()) {
    TheMci().Send("resume " + alias_);
    playing_ = true;
    positionTimer_.SetInterval(kPositionTickMs);
  }
  UpdateButtons();
}

void TVellionMediaPlayer::Rewind() {
  if (!IsOpen()) return;
  // playing_ and the timer go first, so no Tick writes an old position after the 0 below.
  playing_ = false;
  positionTimer_.Stop();
  TheMci().Send("stop " + alias_);
  TheMci().Send("seek " + alias_ + " to start");
  // ShowPosition writes the bar or variable without seeking back.
  ShowPosition(0);
  UpdateButtons();
}

void TVellionMediaPlayer::Stop() {
  Rewind();
  // Runs even with no file open: Rewind returns early, but the cancel action is still queued.
  RunObjectAction(CancelAction, evCancel, 0);
}

void TVellionMediaPlayer::Notified(int code) {
  if (code == kMciNotifySuccessful) {
    // The end of the file: a loop plays it again (the same start, not a
    // new one), otherwise the player goes back to the start.
    if (Loop && Length() > 0 && SendMediaRestart("play " + alias_ + " from 0 notify").code == kMciOk) return;
    Rewind();
    RunObjectAction(DoneAction, evDone, 0);
  } else if (code == kMciNotifyFailure) {
    // A failure report only sets the error; playing_ and the timer are left alone.
    SetLastError(MciErrorText(kMciInvalidFile));
  }
}

void TVellionMediaPlayer::Tick() {
  // Pause and Rewind clear playing_, so a tick after them does nothing and does not re-arm the
  // timer.
  if (!playing_) return;
  ShowPosition(Position());
  positionTimer_.SetInterval(kPositionTickMs);
}

void TVellionMediaPlayer::ShowPosition(int64_t ms) {
  // Clamped into int range; a negative position shows as 0.
  const int v = static_cast<int>(std::clamp<int64_t>(ms, 0, 1000000000));
  // The bar and the variable follow the player here; only the reader's
  // moves (and the publication's writes) seek.
  showingPosition_ = true;
  // Any PositionBarChanged or OnVarChanged that runs while the flag is set skips its seek; the
  // variable is still copied from the bar.
  if (track_)
    track_->SetValue(v);
  else if (!VarName.empty())
    SetVariable(VarName, std::to_string(v));
  showingPosition_ = false;
}

void TVellionMediaPlayer::SeekTo(int64_t ms) {
  // Seeks only while open and not playing; the target is clamped to 0..Length, so 90000 on a 60000
  // ms file seeks to 60000.
  if (!IsOpen() || playing_) return;
  TheMci().Send("seek " + alias_ + " to " + std::to_string(std::clamp<int64_t>(ms, 0, Length())));
}

// The reader moved the position bar's thumb (or the variable moved it).
void TVellionMediaPlayer::PositionBarChanged() {
  if (!track_) return;
  // A change the player made itself is not sent back as a seek.
  if (!showingPosition_) SeekTo(track_->Value());
  // The variable follows the bar on every change, the player's own updates included.
  if (!VarName.empty()) SetVariable(VarName, std::to_string(track_->Value()));
}

// --- the page ---

void TVellionMediaPlayer::OnStart(const TObjectStart& how) {
  // The bar gets the start before the player's own base handling.
  if (track_) track_->OnStart(how);
  TVellionObj::OnStart(how);
}

void TVellionMediaPlayer::OnPageEnter() {
  // The parts are built here, but the file opens only in OnPageShown.
  CreatePlayer();
  showing_ = true;
  TVellionObj::OnPageEnter();
}

void TVellionMediaPlayer::OnPageShown() {
  // Skipped when SetFileName already opened the file after showing_ was set.
  if (!IsOpen() && !fileName_.empty()) Open();
  TVellionObj::OnPageShown();
}

void TVellionMediaPlayer::OnPageLeave() {
  // showing_ is cleared first, so nothing reopens the file while the parts go; the variable is
  // then reset to 0.
  showing_ = false;
  Close();
  DestroyPlayer();
  if (!VarName.empty()) SetVariable(VarName, "0");
  TVellionObj::OnPageLeave();
}

void TVellionMediaPlayer::OnVarChanged(const AnsiString& bracketName, const AnsiString& value) {
  // A change to a variable in the file name reopens the file on a shown page; that case wins even
  // when it is also VarName.
  if (usesVariables_ && TextUsesVariable(fileName_, bracketName)) {
    if (showing_) Open();
  } else if (IsOpen() && !playing_ && !showingPosition_ && !VarName.empty() && SameTextAnsi(VarName, bracketName)) {
    if (track_) {
      // The bar takes the value first, so the seek uses the bar's value, already within its range.
      track_->OnVarChanged(bracketName, value);
      SeekTo(track_->Value());
    } else {
      // Without a bar the trimmed text is parsed; text that isn't a number seeks to 0.
      SeekTo(ToMs(AnsiString(TrimView(value))));
    }
  }
  TVellionObj::OnVarChanged(bracketName, value);
}

// --- the object commands ---

bool TVellionMediaPlayer::CommandInfo(int word, AnsiString& out) const {
  // Word 7 is the file name as stored, brackets unresolved; word 12 is the length in ms, 0 when
  // closed; any other word is not handled.
  if (word == 7) {
    out = fileName_;
    return true;
  }
  if (word == 12) {
    out = std::to_string(IsOpen() ? Length() : 0);
    return true;
  }
  return false;
}

bool TVellionMediaPlayer::CommandRefresh() {
  // Reopening rewinds onto a new device, and only on a shown page; the command always counts as
  // handled.
  if (showing_) Open();
  return true;
}

VL_OBJECT_CLASS(TVellionMediaPlayer);

}  // namespace vl
