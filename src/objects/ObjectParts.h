#pragma once
// Parts page objects share, as bases between TVellionObj and the classes:
//   TPictureFileObj  pictures and animators: one picture file (FILENAME=,
//                    SetObjectFileName, GetObjectInfo's FileName, RefreshObject)
//   TWebPaneObj      web browsers and Flash objects: a web pane in the
//                    object's rectangle
// (Text objects and articles share TRichTextObj, objects/ObjText.h.)
#include <memory>
#include <string_view>

#include "objects/VellionObj.h"
#include "objects/WebPane.h"

namespace vl {

class TPictureFileObj : public TVellionObj {
 public:
  using TVellionObj::TVellionObj;

  const AnsiString& ImageFile() const { return imageFile_; }
  bool Showing() const { return showing_; }
  // A new file name (the class says when it loads).
  virtual void SetImageFile(std::string_view name) = 0;
  // RefreshObject: reads the file again.
  virtual void Reload() = 0;
  // SetObjectFileName's way in: the object always takes a file name.
  bool SetFileName(std::string_view name) {
    SetImageFile(name);
    return true;
  }

  // FILENAME= names the file; the class reads its other keys.
  bool ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) override {
    if (key.id == TPubKey::FileName) {
      SetImageFile(key.raw);
      return true;
    }
    return TVellionObj::ApplyKey(key, ctx);
  }
  // The object commands' ways in: the file name (7) and a refresh.
  bool CommandSetFileName(const AnsiString& file) override { return SetFileName(file); }
  bool CommandInfo(int word, AnsiString& out) const override {
    if (word != 7) return false;
    out = imageFile_;
    return true;
  }
  bool CommandRefresh() override {
    Reload();
    return true;
  }

 protected:
  // Takes `name` as the file, watching the variables it names.
  void TakeFileName(std::string_view name) {
    imageFile_ = AnsiString(name);
    usesVariables_ = imageFile_.find('[') != AnsiString::npos;
    if (usesVariables_) WatchVariablesIn(imageFile_);
  }
  // Whether a change of `bracketName` changes the file's name.
  bool FileNameUses(const AnsiString& bracketName) const {
    return usesVariables_ && TextUsesVariable(imageFile_, bracketName);
  }

  AnsiString imageFile_;
  bool usesVariables_ = false;
  bool showing_ = false;
};

class TWebPaneObj : public TVellionObj {
 public:
  using TVellionObj::TVellionObj;

  // The pane while it exists (the page shows, and the engine is there).
  TWebPane* Pane() const { return pane_.get(); }
  // The pane is shown and hidden with the object.
  void SetVisibleState(bool on) override {
    TVellionObj::SetVisibleState(on);
    if (pane_) pane_->Widget()->setVisible(on);
  }
  void OnShutdown() override { DestroyPane(); }

 protected:
  // Destroys the pane (and what goes with it); the class's destructor calls
  // it too, while the class is whole.
  virtual void DestroyPane() = 0;
  // Places the pane in the object: the whole rectangle unless the class has
  // bars of its own.
  virtual void LayoutPane() {
    if (pane_) pane_->Widget()->setGeometry(rect());
  }
  void resizeEvent(QResizeEvent* e) override {
    TVellionObj::resizeEvent(e);
    LayoutPane();
  }
  // The notice in the rectangle of an object that cannot show its content,
  // centred in the object's text colour and font.
  void DrawNotice(QPainter& p, const char* text) const;

  std::unique_ptr<TWebPane> pane_;
};

}  // namespace vl
