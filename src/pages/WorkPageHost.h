#pragma once
// The main window's two helpers of its pages (RT_Main.cpp only): what the
// page switch needs from the window, and the client area whose first paint
// starts the publication.
#include <QWidget>
#include <functional>

#include "objects/ObjAccessible.h"
#include "pages/PageTransition.h"
#include "pages/PageView.h"
#include "pages/RT_Main.h"
#include "pages/VLPageList.h"
#include "platform/Cursors.h"

namespace vl {

// What the page switch needs from the window.
class TWorkPageHost : public PageHost {
 public:
  explicit TWorkPageHost(TWorkForm& form) : form_(form) {}
  void PostPageChange(int index) override { form_.PostPageChange(index); }
  void BeforeSwitch(int from, int to) override { transition_.Prepare(View(), form_.Pages(), from, to); }
  void RepaintPage(int, int to, int direction) override {
    if (transition_.Run(View(), form_.Pages(), to, direction)) return;
    if (QWidget* v = form_.PageArea()) v->update();
  }
  void RunPublicationAction(const AnsiString& text, std::string_view sourceName, uint8_t flags,
                            uint8_t eventCode) override {
    form_.RunPublicationAction(text, sourceName, flags, eventCode);
  }
  bool ShuttingDown() const override { return form_.ShuttingDown(); }
  void RestartIdleTimer() override { form_.RestartIdleTimer(); }
  void BusyCursor(bool on) override { vl::BusyCursor(on); }
  // The page is drawn before the actions that follow the switch (the
  // start-up action first of all) run.
  void PageShown(int index, const AnsiString& name) override {
    PageHost::PageShown(index, name);
    if (QWidget* v = form_.PageArea(); v && v->isVisible()) v->repaint();
    // A screen reader hears of the new page: the view is named by it (the
    // change is announced as a name change).
    AnnounceToReader(form_.PageArea(), AnsiToQString(name));
  }

 private:
  TPageView* View() const { return static_cast<TPageView*>(form_.PageArea()); }
  TWorkForm& form_;
  TPageTransition transition_;
};

// The client area around the publication (the full-screen styles centre it on
// BKNDCOLOR=). Its first paint starts the publication.
class TClientArea : public QWidget {
 public:
  TClientArea(QWidget* parent, std::function<void()> firstPaint) : QWidget(parent), firstPaint_(std::move(firstPaint)) {
    setAutoFillBackground(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (firstPaint_) {
      auto f = std::move(firstPaint_);
      firstPaint_ = nullptr;
      f();
    }
  }

 private:
  std::function<void()> firstPaint_;
};

}  // namespace vl
