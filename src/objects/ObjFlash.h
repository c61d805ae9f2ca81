#pragma once
// The Flash object (ObjectType 22). This host has no Flash control: the
// movie plays in the Ruffle web player inside a web engine pane
// (objects/WebPane.h), created when the page is entered and destroyed when
// it is left. Without the engine or Ruffle the object draws a notice and
// its commands do nothing.
#include <memory>

#include "objects/ObjectParts.h"
#include "runtime/Clock.h"
#include "runtime/RealTimeHold.h"

namespace vl {

class TVellionFlash : public TWebPaneObj {
 public:
  TVellionFlash(QWidget* owner, int objType);
  VL_OBJECT_HAS_PART(TVellionFlash, Flash)
  ~TVellionFlash() override;

  AnsiString FileName;
  int ScaleMode = 0;
  bool UseBackgroundColor = false;
  bool AllowContextMenu = false;
  bool AllowScriptAccess = true;
  bool AutoStart = true;
  bool Loop = false;
  bool UseFlashLoopSettings = false;
  bool AutoRewind = true;
  AnsiString LoadedAction, DoneAction, CancelAction;
  bool IsOpen() const { return isOpen_; }

  // Whether a movie player shows the movie (else the object's notice).
  bool HasPlayer() const { return pane_ != nullptr; }

  // The commands (each does nothing without a player).
  void Play(bool loop);
  void Pause();
  void Stop();
  void Rewind();
  // The movie's frame count once it is loaded, else -1.
  int TotalFrames() const { return totalFrames_; }

  bool ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) override;
  void Loaded() override;
  void DrawShape(QPainter& p) override;
  void OnPageEnter() override;
  void OnPageShown() override;
  void OnPageLeave() override;
  void OnVarChanged(const AnsiString& bracketName, const AnsiString& value) override;
  bool CommandSetFileName(const AnsiString& file) override;
  bool CommandInfo(int word, AnsiString& out) const override;
  bool CommandRefresh() override;

 protected:
  // Stops the movie's watches and destroys its pane.
  void DestroyPane() override;

 private:
  void CreatePlayer();
  // The notice of a file that is no movie, or a movie the player cannot play.
  QString NoticeBody(const QString& text) const;
  QString NoticeHtml(const QString& text) const;
  void Load();
  // Asks the page how the movie stands and takes the commands it sent.
  void Poll();
  // False once the movie stopped (the watch ends).
  bool Watch();
  void MovieCommand(const AnsiString& command, const AnsiString& args);
  bool Call(const QString& script, QVariant* result = nullptr);

  QString token_;
  bool isOpen_ = false;
  bool showing_ = false;
  bool paused_ = false;
  bool looping_ = false;
  bool loadedSent_ = false;
  bool sawPlaying_ = false;
  bool fileUsesVariables_ = false;
  int totalFrames_ = -1;
  std::unique_ptr<RealTimeHold> loadHold_;
  TVelTimer loadHoldEnd_;
  TVelTimer poll_;
  TVelTimer watch_;
};

}  // namespace vl
