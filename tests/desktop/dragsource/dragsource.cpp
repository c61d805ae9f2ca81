// A window that drags the file named on its command line when the mouse is
// pressed in it, as a file manager does (the drop tests move the pointer
// with XTest). Shown at the top left, 120x120, titled "dragsource".
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

class Source : public QWidget {
 public:
  explicit Source(QString file) : file_(std::move(file)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file_)});
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  }

 private:
  QString file_;
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  Source w(QString::fromLocal8Bit(argv[1]));
  w.setWindowTitle("dragsource");
  w.setGeometry(0, 0, 120, 120);
  w.show();
  return app.exec();
}
