#pragma once
// The media player (ObjectType 18): a sound or video file played in the
// object's rectangle, with a tool bar of play, pause and stop buttons and a
// position bar. The file plays on a device of the one device table
// (media/Mci.h), so it ends after its decoded length on the one clock and a
// headless run is exact; a windowed run shows a video's pictures in the
// display box. The player exists while its page is shown: leaving the page
// stops and closes the file.
#include <QPointer>
#include <QSize>
#include <cstdint>
#include <string_view>

#include "objects/VellionObj.h"
#include "runtime/Clock.h"

namespace vl {

class TVellionPushBtn;
class TVellionTrackBar;
class TVellionMediaToolBar;

class TVellionMediaPlayer : public TVellionObj {
 public:
  TVellionMediaPlayer(QWidget* owner, int objType);
  VL_OBJECT_HAS_PART(TVellionMediaPlayer, MediaPlayer)
  ~TVellionMediaPlayer() override;

  // --- published properties
  const AnsiString& FileName() const { return fileName_; }
  AnsiString VarName;  // bracketed; "" for none
  bool IsOpen() const { return device_ != 0; }
  bool Loop = false;
  bool ShowControls = true;
  int PaintMode = 1;  // 1 stretched to the box, 2 natural size fitted, others natural size
  AnsiString PlayAction, DoneAction, CancelAction;

  // A new name reopens the file while the page shows.
  void SetFileName(std::string_view name);

  // The commands (and the tool bar's buttons).
  // MediaPlayerPlay: with an open file, play from where it is; the play
  // action is queued when `withEvent`.
  void Play(bool withEvent = true);
  // MediaPlayerPause: playing pauses, paused goes on (no play action).
  void Pause();
  // MediaPlayerRewind: stop, back to the start, the position shown as 0.
  void Rewind();
  // MediaPlayerStop: rewind, then queue the cancel action (always).
  void Stop();

  bool Playing() const { return playing_; }
  bool Paused() const;
  // In milliseconds; 0 without an open file.
  int64_t Position() const;
  int64_t Length() const;
  bool HasVideo() const { return !natural_.isEmpty(); }
  // The inner parts (null while the page is not shown, or without controls).
  TVellionPushBtn* Button(int number) const;  // 1 play, 2 pause, 3 stop
  TVellionTrackBar* PositionBar() const;
  QWidget* DisplayBox() const { return box_; }

  // The object commands' ways in.
  bool CommandSetFileName(const AnsiString& file) override {
    SetFileName(file);
    return true;
  }
  bool CommandInfo(int word, AnsiString& out) const override;
  bool CommandRefresh() override;

  bool ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) override;
  void Loaded() override;
  void OnStart(const TObjectStart& how) override;
  void OnPageEnter() override;
  void OnPageShown() override;
  void OnPageLeave() override;
  void OnVarChanged(const AnsiString& bracketName, const AnsiString& value) override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void CreatePlayer();
  void DestroyPlayer();
  void Open();
  void Close();
  void LayOut();
  void UpdateButtons();
  void ShowPosition(int64_t ms);
  void SeekTo(int64_t ms);
  void Tick();
  void Notified(int code);
  void PositionBarChanged();

  AnsiString fileName_;
  bool usesVariables_ = false;
  bool showing_ = false;
  bool playing_ = false;
  bool showingPosition_ = false;  // the bar is being set to the player's position
  AnsiString alias_;
  uint32_t device_ = 0;
  QSize natural_;  // a video's picture size; empty for sound
  QPointer<QWidget> view_, box_;
  QPointer<TVellionMediaToolBar> toolBar_;
  QPointer<TVellionPushBtn> buttons_[3];
  QPointer<TVellionTrackBar> track_;
  TVelTimer positionTimer_;
};

}  // namespace vl
