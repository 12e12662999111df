#pragma once

#include <QDialog>

class cm_ApiVyn;
class cm_ApiVyn2;
class QLabel;
class QProgressBar;

// The single-request window: caption, information label, progress bar and cancel button
// over a cm_ApiVyn. Shown modally it sends its command when it comes to the front and
// closes itself when the command ends; a command loaded invisible hides it at once.
class VentanaApiVyn final : public QDialog {
  Q_OBJECT
 public:
  explicit VentanaApiVyn(cm_ApiVyn& trabajo, QWidget* padre = nullptr);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  cm_ApiVyn& trabajo_;
  QLabel* informacion_;
  QProgressBar* barra_;
};

// The batch window: shown, it sends the loaded commands, waits and closes itself.
class VentanaApiVyn2 final : public QDialog {
  Q_OBJECT
 public:
  explicit VentanaApiVyn2(cm_ApiVyn2& trabajo, QWidget* padre = nullptr);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  cm_ApiVyn2& trabajo_;
  QLabel* informacion_;
};
