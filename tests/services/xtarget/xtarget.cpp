// A small program of the tests' own whose window other programs steer: a
// menu bar, an edit field and a drop target. It writes what it receives to
// the file named by its first argument, one record a line:
//   ready | text VALUE | drop URL | active 0/1 | geometry X Y W H
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace {

QFile* gOut = nullptr;

void Note(const QString& line) {
  gOut->write(line.toUtf8() + "\n");
  gOut->flush();
}

class Target : public QMainWindow {
 public:
  Target() {
    setWindowTitle(QStringLiteral("XTarget"));
    menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Save...\tCtrl+S"));
    edit_ = new QLineEdit(this);
    setCentralWidget(edit_);
    connect(edit_, &QLineEdit::textChanged, [](const QString& t) { Note(QStringLiteral("text ") + t); });
    setAcceptDrops(true);
    edit_->setAcceptDrops(false);
    resize(320, 200);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
  void dropEvent(QDropEvent* e) override {
    for (const QUrl& u : e->mimeData()->urls()) Note(QStringLiteral("drop ") + QString::fromUtf8(u.toEncoded()));
    e->acceptProposedAction();
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::ActivationChange) Note(QStringLiteral("active %1").arg(isActiveWindow() ? 1 : 0));
    QMainWindow::changeEvent(e);
  }

 private:
  QLineEdit* edit_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  QFile out(QString::fromLocal8Bit(argv[1]));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) return 2;
  gOut = &out;
  Target t;
  t.show();
  QTimer::singleShot(200, [] { Note(QStringLiteral("ready")); });
  // Ends by itself: a test that failed to close it leaves nothing behind.
  QTimer::singleShot(60000, &app, &QApplication::quit);
  return app.exec();
}
