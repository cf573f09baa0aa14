#pragma once
// frmSplash: the borderless start-up window with the product's picture and a strip with
// the product line and the maker's web address. Its 100 ms timer drives start-up: the
// 15th tick shows the main window, the 20th closes the splash screen. A click on the
// picture closes it at once; a click on the address hands it to the desktop.

#include <QGroupBox>
#include <QLabel>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "platform/event.h"
#include "platform/platform.h"

namespace tqm::qt {

class frmSplash : public QWidget {
 public:
  using UrlOpener = std::function<void(const QUrl&)>;

  // `SplashRunning` is the start-up flag shared with Main; `show_main` shows the main
  // window; `open_url` opens a web address (the desktop's default handler by default).
  frmSplash(bool& SplashRunning, ITimer& Timer1, std::function<void()> show_main,
            UrlOpener open_url = {});

  // Sets the product line; run before the first show.
  void Load();
  // Centres the window on its screen, shows it without waiting and makes it active.
  void ShowSplash();

  // Handlers, public so tests can drive them directly as well as through events.
  void Form_Activate();
  void Timer1_Timer();
  void Form_Click();
  void labURL_MouseMove();
  void Frame1_MouseMove();
  void labURL_Click();

  int Ticks() const { return ticks_; }
  QGroupBox& Frame1() { return *frame1_; }
  QLabel& Label1() { return *label1_; }
  QLabel& labURL() { return *lab_url_; }

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FitUrlLabel();

  bool& splash_running_;
  ITimer& timer_;
  std::function<void()> show_main_;
  UrlOpener open_url_;
  int32_t ticks_ = 0;
  bool shown_once_ = false;
  bool picture_pressed_ = false;
  QObject* pressed_label_ = nullptr;
  QGroupBox* frame1_;
  QLabel* label1_;
  QLabel* lab_url_;
  ScopedConnection tick_;
};

// "www.example" -> "http://www.example"; an address with a scheme stays as it is.
QUrl WebAddress(const QString& caption);

}  // namespace tqm::qt
