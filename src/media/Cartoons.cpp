// The cartoon player. Each cartoon is a chain of one-shot timers on the one
// clock, one per frame, rather than a thread that sleeps between frames, so
// headless runs play cartoons in virtual time. The sprite is a transparent
// child widget of the main window's client area, raised over the page, that
// paints the current frame through the strip's region of non-transparent
// pixels; what lies under it is repainted by the window system, so the
// background never needs saving and changes under the sprite show through
// at once.
#include "media/Cartoons.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <list>
#include <memory>

#include "media/CartoonFile.h"
#include "media/MediaList.h"
#include "platform/FloatHost.h"
#include "runtime/Clock.h"
#include "runtime/Lifecycle.h"
#include "runtime/MachineFiles.h"
#include "runtime/NativePath.h"
#include "runtime/Package.h"

namespace vl {
namespace {

constexpr int64_t kMaxCartoonFile = 64 << 20;

// The file's bytes: a package entry of that name, else a disk file.
bool ReadCartoonBytes(const AnsiString& name, std::string& out) {
  if (ThePackage().LoadEntryToMemory(name, out) == 0) return true;
  const std::string path = PublicationReadPath(name);
  return MachineFiles().IsFile(path) && MachineFiles().ReadWhole(path, out, kMaxCartoonFile) == 0;
}

class TSpriteWidget final : public QWidget {
 public:
  TSpriteWidget(QWidget* parent, const QImage* strip, const QRegion* region, int frameWidth)
      : QWidget(parent), strip_(strip), region_(region), frameWidth_(frameWidth) {
    setObjectName("CartoonSprite");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
  }
  void SetFrame(int index) {
    if (index != frame_) {
      frame_ = index;
      update();
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int sx = frame_ * frameWidth_;
    p.setClipRegion(region_->translated(-sx, 0));
    p.drawImage(QPoint(0, 0), *strip_, QRect(sx, 0, frameWidth_, height()));
  }

 private:
  const QImage* strip_;
  const QRegion* region_;
  int frameWidth_;
  int frame_ = 0;
};

class TCartoonPlayer {
 public:
  ~TCartoonPlayer() {
    if (timer_) TheClock().CancelTimer(timer_);
    delete sprite_.data();
  }

  // Reads the file and sets the path up. False when the cartoon cannot play.
  bool Prepare(const TCartoonStart& s) {
    std::string bytes;
    if (!ReadCartoonBytes(s.file, bytes)) return false;
    // Decoded afresh for each start: the file may have changed since.
    TCartoonStrip strip;
    if (DecodeCartoon(bytes, strip)) return false;
    strip_ = std::move(strip.strip);
    region_ = std::move(strip.region);
    frameCount_ = strip.frameCount;
    frameWidth_ = strip.frameWidth;
    frameHeight_ = strip.frameHeight;

    loop_ = s.mode == kMediaLoop;
    delay_ = std::max(s.delayMs, 0);
    loops_ = std::max(s.loops, 1);
    // By default the sprite crosses the middle of the page from a quarter
    // to three quarters of its width.
    const int half = s.areaWidth / 2;
    int x1 = s.x1 == -1 ? half - half / 2 : s.x1;
    int y1 = s.y1 == -1 ? s.areaHeight / 2 : s.y1;
    int x2 = s.x2 == -1 ? x1 + half : s.x2;
    int y2 = s.y2 == -1 ? y1 : s.y2;
    const double steps = static_cast<double>(frameCount_) * loops_;
    dx_ = x1 != x2 ? (x2 - x1) / steps : 0.0;
    dy_ = y1 != y2 ? (y2 - y1) / steps : 0.0;
    x_ = startX_ = x1;
    y_ = startY_ = y1;
    x1_ = std::min(x1, x2);
    x2_ = std::max(x1, x2);
    y1_ = std::min(y1, y2);
    y2_ = std::max(y1, y2);
    loopsLeft_ = loops_;
    return true;
  }

  void Begin(std::function<void()> ended) {
    ended_ = std::move(ended);
    Iterate();
  }

  void Pause() {
    if (paused_) return;
    paused_ = true;
    if (sprite_) sprite_->hide();
    if (timer_) {
      TheClock().CancelTimer(timer_);
      timer_ = 0;
      remaining_ = std::max<int64_t>(dueAt_ - TheClock().NowMs(), 0);
    }
  }

  void Resume() {
    if (!paused_) return;
    paused_ = false;
    // The sprite shows again with its next frame, over whatever the page
    // shows then.
    if (pendingSleep_) Schedule(remaining_);
  }

  TCartoonState State() const {
    TCartoonState s;
    s.x = static_cast<int>(std::trunc(x_));
    s.y = static_cast<int>(std::trunc(y_));
    s.frameIndex = frameIndex_;
    s.visible = sprite_ && sprite_->isVisible();
    s.frameWidth = frameWidth_;
    s.frameHeight = frameHeight_;
    return s;
  }

 private:
  bool OutOfRange() const {
    const double tx = std::trunc(x_), ty = std::trunc(y_);
    return tx < x1_ || tx > x2_ || ty < y1_ || ty > y2_;
  }

  // The head of one pass: leave when the path is done, else show the frame
  // (when on the path) and sleep.
  void Iterate() {
    if (!loop_ && OutOfRange()) {
      Finish();
      return;
    }
    if (OutOfRange())
      Hide();
    else
      Draw();
    // A delay of 0 still leaves the clock a millisecond between frames, so
    // a looping cartoon cannot hold virtual time still.
    Schedule(std::max(delay_, 1));
  }

  void Schedule(int64_t ms) {
    pendingSleep_ = true;
    if (paused_) {
      remaining_ = ms;
      return;
    }
    dueAt_ = TheClock().NowMs() + ms;
    timer_ = TheClock().StartTimer(ms, [this] {
      timer_ = 0;
      pendingSleep_ = false;
      Advance();
    });
  }

  // The tail of one pass, after the sleep: the next frame and position.
  void Advance() {
    ++frameIndex_;
    const bool moves = dx_ != 0.0 || dy_ != 0.0;
    if (!moves && frameIndex_ == frameCount_) {
      if (--loopsLeft_ <= 0) {
        x_ = x1_ - 1;  // off the path: the cartoon has shown its loops
        loopsLeft_ = loops_;
      }
    }
    if (frameIndex_ == frameCount_) frameIndex_ = 0;
    if (loop_ && OutOfRange()) {
      x_ = startX_;
      y_ = startY_;
    } else if (moves) {
      x_ += dx_;
      y_ += dy_;
    }
    Iterate();
  }

  void Draw() {
    TFloatingHost& host = FloatingHost();
    QWidget* client = host.clientArea ? host.clientArea() : nullptr;
    if (!client) return;  // a run without a window: the timing alone
    if (!sprite_) sprite_ = new TSpriteWidget(client, &strip_, &region_, frameWidth_);
    const QPoint origin = host.pageRect ? host.pageRect().topLeft() : QPoint();
    const int X = static_cast<int>(std::trunc(x_)), Y = static_cast<int>(std::trunc(y_));
    sprite_->setGeometry(origin.x() + X - frameWidth_ / 2, origin.y() + Y - frameHeight_ / 2, frameWidth_,
                         frameHeight_);
    sprite_->SetFrame(frameIndex_);
    // The page's layers may have been rearranged since the last frame.
    sprite_->raise();
    sprite_->show();
  }

  void Hide() {
    if (sprite_) sprite_->hide();
  }

  // The path is done: the sprite goes and the entry leaves the list. The
  // notice frees this player, so nothing may follow it.
  void Finish() {
    Hide();
    std::function<void()> ended = std::move(ended_);
    if (ended) ended();
  }

  QImage strip_;
  QRegion region_;
  QPointer<TSpriteWidget> sprite_;
  std::function<void()> ended_;

  bool loop_ = false;
  int delay_ = 0;
  int loops_ = 1;
  int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
  int startX_ = 0, startY_ = 0;
  double x_ = 0, y_ = 0, dx_ = 0, dy_ = 0;
  int frameIndex_ = 0;
  int frameCount_ = 1;
  int frameWidth_ = 0, frameHeight_ = 0;
  int loopsLeft_ = 1;

  Clock::TimerId timer_ = 0;
  int64_t dueAt_ = 0;
  int64_t remaining_ = 0;
  bool pendingSleep_ = false;
  bool paused_ = false;
};

struct Running {
  uint32_t key = 0;
  std::unique_ptr<TCartoonPlayer> player;
};

// Never destroyed: a player left at exit must not reach for the clock or
// its widget after they have gone.
std::list<Running>& Players() {
  static auto* players = new std::list<Running>;
  return *players;
}

// Frees the player of `key` (after its entry left the list).
void FreePlayer(uint32_t key) {
  auto& l = Players();
  for (auto it = l.begin(); it != l.end(); ++it)
    if (it->key == key) {
      // Moved out first: freeing it may call back into the list.
      std::unique_ptr<TCartoonPlayer> p = std::move(it->player);
      l.erase(it);
      return;
    }
}

}  // namespace

bool StartCartoon(const TCartoonStart& start, const std::function<bool()>& stop) {
  // Starting a file already playing starts it afresh.
  const AnsiString name = MediaNamePart(start.file);
  if (name.empty()) return false;
  StopMediaNamed(name);

  auto player = std::make_unique<TCartoonPlayer>();
  if (!player->Prepare(start)) return false;
  // The list stops it by freeing it; the player ends by itself through the
  // same door after taking its entry out.
  auto key = std::make_shared<uint32_t>(0);
  *key = AddCartoonEntry(start.file, [key] { FreePlayer(*key); });
  TCartoonPlayer* p = player.get();
  Players().push_back({*key, std::move(player)});
  const AnsiString entryName = AnsiUpper(start.file);
  p->Begin([key] {
    const uint32_t k = *key;
    RemoveCartoonEntry(k);
    FreePlayer(k);
  });
  if (start.mode == kMediaWait) WaitForMedia(entryName, stop);
  return true;
}

void PauseCartoons() {
  for (Running& r : Players()) r.player->Pause();
}

void ResumeCartoons() {
  for (Running& r : Players()) r.player->Resume();
}

int CartoonCount() { return static_cast<int>(Players().size()); }

bool NewestCartoonState(TCartoonState& out) {
  if (Players().empty()) return false;
  out = Players().back().player->State();
  return true;
}

namespace {

// Page changes hold the cartoons: the sprites leave the old page and go on
// over the new one.
const LifecycleRegistrar kCartoons("cartoons", [](LifecycleParticipant& p) {
  p.pageLeave = [](int, bool) { PauseCartoons(); };
  p.pageEnter = [](int, bool) { ResumeCartoons(); };
});

}  // namespace
}  // namespace vl
