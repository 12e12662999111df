#pragma once

#include <QDialog>

class CKestrel;
class QPushButton;
class QSystemTrayIcon;
class QTableWidget;

// The proxy's window: the running log (the last 100 lines), Start, Stop, Ping and Exit,
// and the tray icon when the settings ask for it and the desktop has a tray.
class VentanaKestrel final : public QDialog {
  Q_OBJECT
 public:
  explicit VentanaKestrel(CKestrel& kestrel, QWidget* padre = nullptr);
  ~VentanaKestrel() override;
  Q_DISABLE_COPY_MOVE(VentanaKestrel)

  // The Exit button and the window's close: hide when HidxClo says so, else ask and end.
  void OnBnClickedExit();
  int Filas() const;

 signals:
  void Salir();

 protected:
  void accept() override {}
  void reject() override {}
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void AnadeLinea(const QString& hora, int categoria, const QString& texto);
  void Oculta();

  CKestrel& kestrel_;
  QTableWidget* lista_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* ping_ = nullptr;
  QSystemTrayIcon* bandeja_ = nullptr;
};
