// The floor of bench_start_window: a plain Qt Widgets program showing a
// window of the start window's size with a line of text and a list of a few
// items (each of three lines, as the start window's entries), which ends once
// its first paint has gone to the display, the way the start window's
// measuring aid ends the player.
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class FloorWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent* e) override {
    QWidget::paintEvent(e);
    // After this paint and the flush of the whole window.
    QMetaObject::invokeMethod(this, [] { ::_exit(0); }, Qt::QueuedConnection);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  FloorWindow w;
  w.setWindowTitle(QStringLiteral("Floor"));
  auto* layout = new QVBoxLayout(&w);
  layout->addWidget(new QLabel(QStringLiteral("Recently played:")));
  auto* list = new QListWidget;
  for (const char* item : {"First\nplays here\n/tmp/first.pkg", "Second\nplays here\n/tmp/second.pkg",
                           "Third\nplays here\n/tmp/third.pkg"})
    list->addItem(QString::fromLatin1(item));
  list->setCurrentRow(0);
  layout->addWidget(list, 1);
  w.resize(560, 460);
  w.show();
  return app.exec();
}
