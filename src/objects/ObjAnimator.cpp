// The animator: an animated GIF whose frames are clock steps.
#include "objects/ObjAnimator.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cstdlib>

#include "images/Decoders.h"
#include "objects/PageObjects.h"
#include "runtime/MachineFiles.h"
#include "runtime/NativePath.h"
#include "runtime/Package.h"

namespace vl {

namespace {

// The file's bytes from the publication's packed files, else from disk;
// false when it is neither or too large to be a picture we read.
bool ReadPictureBytes(const AnsiString& name, std::string& out) {
  // Clears `out` first, so a failed read leaves no bytes behind from an earlier call.
  out.clear();
  if (name.empty()) return false;
  // A name found among the packed entries is read only from there; a failed load from the package
  // returns false without trying the disk. A disk read is capped at kMaxImageFileBytes, and an
  // empty file counts as failure.
  if (ThePackage().FindEntry(name)) return ThePackage().LoadEntryToMemory(name, out) == kLoadOk;
  return MachineFiles().ReadWhole(PublicationReadPath(name), out, kMaxImageFileBytes) == 0 && !out.empty();
}

}  // namespace

TVellionAnimator::TVellionAnimator(QWidget* owner, int objType) : TPictureFileObj(owner, objType) {
  // Each timer expiry runs Step, which shows the next frame and sets the next delay through
  // Schedule.
  timer_.SetOnTimer([this] { Step(); });
}

TVellionAnimator::~TVellionAnimator() = default;

bool TVellionAnimator::ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) {
  switch (key.id) {
    case TPubKey::AutoSize: AutoSizing = key.flag; return true;
    case TPubKey::AutoStart: AutoStart = key.flag; return true;
    case TPubKey::AutoRewind: AutoRewind = key.flag; return true;
    // INT32_MIN is mapped to 0 (for ever) before std::abs, whose result would not fit in an int.
    // Any other negative count plays its absolute value, so -3 plays 3 passes.
    case TPubKey::LoopTimes: LoopCount = key.number == INT32_MIN ? 0 : std::abs(key.number); return true;
    case TPubKey::ObjDoneAction: DoneAction = key.Action(); return true;
    default: return TPictureFileObj::ApplyKey(key, ctx);
  }
}

void TVellionAnimator::SetImageFile(std::string_view name) {
  // The same name changes nothing, so a running animation keeps playing.
  if (name == imageFile_) return;
  TakeFileName(name);
  if (imageFile_.empty()) {
    Halt();
    playing_ = false;
    ClearPicture();
    return;
  }
  // While the publication is still being read, loading waits; Load itself also waits until the
  // page is entered and the object is visible.
  if (!Reading()) Load();
}

void TVellionAnimator::ClearPicture() {
  Halt();
  frozen_ = -1;
  gif_.Clear();
  update();
}

void TVellionAnimator::Load() {
  // OnPageEnter and SetVisibleState call Load again once both conditions hold.
  if (!showing_ || !VisibleState) return;
  Halt();
  frozen_ = -1;
  std::string data;
  const AnsiString name = ResolveObjectFileName(imageFile_);
  // A file that is missing or damaged leaves the object empty.
  if (!ReadPictureBytes(name, data) || !gif_.Load(std::move(data))) {
    gif_.Clear();
    update();
    return;
  }
  FitToPicture();
  // playing_ is set by Reload before this call, so a reload restarts playback with the current
  // LoopCount.
  if (playing_ || AutoStart)
    Play(LoopCount);
  else
    update();
}

void TVellionAnimator::FitToPicture() {
  // fitting_ stops the recursion: resize() raises resizeEvent, which calls FitToPicture again.
  if (!AutoSizing || gif_.Empty() || fitting_) return;
  const int lw = LineWidth();
  // A 100x50 GIF with line width 2 wants 104x54; each side is capped at kMaxObjectExtent.
  const QSize want(std::min(gif_.Width() + 2 * lw, kMaxObjectExtent), std::min(gif_.Height() + 2 * lw, kMaxObjectExtent));
  if (size() == want) return;
  fitting_ = true;
  resize(want);
  fitting_ = false;
}

void TVellionAnimator::resizeEvent(QResizeEvent* e) {
  TVellionObj::resizeEvent(e);
  // While AutoSizing is set, a resize from outside snaps back to the picture's size.
  FitToPicture();
}

void TVellionAnimator::Halt() { timer_.Stop(); }

void TVellionAnimator::Play(int n) {
  if (gif_.Empty()) return;
  Halt();
  LoopCount = n == INT32_MIN ? 0 : std::abs(n);
  loops_ = 0;
  // Playback goes on from a frozen frame (unless it froze on the last one),
  // else it starts from the first.
  if (frozen_ >= 0 && frozen_ < gif_.FrameCount() - 1)
    gif_.ShowFrame(frozen_);
  else
    gif_.Rewind();
  frozen_ = -1;
  playing_ = true;
  update();
  Schedule();
}

void TVellionAnimator::Schedule() {
  // A single picture playing for ever has nothing to step through.
  if (gif_.FrameCount() <= 1 && LoopCount == 0) return;
  // The next Step fires after the delay of the frame now shown, so each frame keeps its own
  // timing.
  timer_.SetInterval(gif_.DelayMs(gif_.CurrentFrame()));
}

void TVellionAnimator::Step() {
  if (gif_.Empty()) return;
  // With LoopCount 2 and 5 frames, loops_ becomes 1 on the first pass's last frame and play goes
  // on; on the second pass it becomes 2 and play ends. With LoopCount 0 this branch is never
  // taken.
  if (gif_.CurrentFrame() + 1 >= gif_.FrameCount() && LoopCount > 0 && ++loops_ >= LoopCount) {
    // The last pass has ended.
    playing_ = false;
    frozen_ = -1;
    if (AutoRewind) gif_.Rewind();
    update();
    // The done action runs after the state is updated, so it sees a stopped animator.
    RunObjectAction(DoneAction, evDone, 0);
    return;
  }
  gif_.Advance();
  update();
  Schedule();
}

void TVellionAnimator::StopCommand() {
  // Without AutoRewind, a running animation freezes on its current frame, and a later Play resumes
  // from there. Otherwise it stops and goes back to the first frame.
  if (!AutoRewind && Animating()) {
    frozen_ = gif_.CurrentFrame();
    Halt();
    playing_ = false;
    return;
  }
  Halt();
  gif_.Rewind();
  playing_ = false;
  update();
}

void TVellionAnimator::Reload() {
  // This is read before Halt; Load then restarts playback when it is true.
  const bool again = playing_ || AutoStart;
  Halt();
  playing_ = again;
  Load();
}

void TVellionAnimator::SetVisibleState(bool on) {
  const bool was = VisibleState;
  TVellionObj::SetVisibleState(on);
  // This acts only while the page is shown and the state really changes. Hiding clears the
  // picture; showing reads the file again.
  if (!showing_ || was == on) return;
  if (!on)
    ClearPicture();
  else if (!imageFile_.empty())
    Load();
}

void TVellionAnimator::OnPageEnter() {
  showing_ = true;
  // showing_ is set before Load because Load returns early without it.
  if (!imageFile_.empty()) Load();
  TVellionObj::OnPageEnter();
}

void TVellionAnimator::OnPageLeave() {
  // ClearPicture stops the timer before showing_ drops, so no Step runs on a page that has been
  // left.
  ClearPicture();
  showing_ = false;
  TVellionObj::OnPageLeave();
}

void TVellionAnimator::OnPageShown() {
  // Playback starts when the page is shown. Load has already reset frozen_ to -1, so Play begins
  // from the first frame.
  if (VisibleState && (playing_ || AutoStart)) Play(LoopCount);
  TVellionObj::OnPageShown();
}

void TVellionAnimator::OnVarChanged(const AnsiString& bracketName, const AnsiString& value) {
  // A file name containing the changed variable names a different file, so the picture is read
  // again.
  if (FileNameUses(bracketName)) Load();
  TVellionObj::OnVarChanged(bracketName, value);
}

void TVellionAnimator::DrawShape(QPainter& p) {
  // With no picture loaded, only the plain shape is drawn.
  if (gif_.Empty()) return TVellionObj::DrawShape(p);
  const int lw = LineWidth();
  const QRect inner = rect().adjusted(lw, lw, -lw, -lw);
  // The image rectangle is cut to the inner area, inside the border.
  const QRect image = QRect(QPoint(lw, lw), gif_.Canvas().size()) & inner;
  p.save();
  // What an opaque animation covers needs no fill below it.
  if (gif_.Opaque()) p.setClipRegion(QRegion(rect()) - image, Qt::IntersectClip);
  TVellionObj::DrawShape(p);
  p.restore();
  p.save();
  p.setClipRect(inner, Qt::IntersectClip);
  // The canvas is drawn at the line-width offset and clipped to the inner area, so the border
  // stays visible.
  p.drawImage(QPoint(lw, lw), gif_.Canvas());
  p.restore();
}

VL_OBJECT_CLASS(TVellionAnimator);

}  // namespace vl
