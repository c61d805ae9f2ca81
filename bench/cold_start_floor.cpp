// The floor of bench_cold_start: a Qt Widgets program that paints one line
// of text (with --text; else nothing) and quits after its first paint.
#include <unistd.h>

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <cstdio>
#include <cstring>

namespace {

class FloorWidget : public QWidget {
 public:
  explicit FloorWidget(bool text) : text_(text) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (text_) {
      QPainter p(this);
      p.drawText(20, 40, QStringLiteral("Welcome"));
    }
    std::fflush(stdout);
    ::_exit(0);
  }

 private:
  bool text_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool text = argc >= 2 && std::strcmp(argv[1], "--text") == 0;
  QApplication app(argc, argv);
  FloorWidget w(text);
  w.resize(640, 480);
  w.show();
  return app.exec();
}
