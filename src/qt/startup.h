#pragma once
// Start-up: the splash screen first, the main window from its 15th tick. The program ends
// when no window is left open (the application's quit-on-last-window rule).

#include <memory>

#include "qt/main_window.h"
#include "qt/qt_platform.h"
#include "qt/splash.h"
#include "platform/platform.h"
#include "serial/serial_layer.h"
#include "ui/control_interfaces.h"

namespace tqm::qt {

class StartUp {
 public:
  StartUp(ISerialLayer& layer, ITickCounter& ticks, ISettingsStore& settings,
          frmSplash::UrlOpener open_url = {}, IMessageBox* messages = nullptr,
          LanguageSwitch* language = nullptr);

  // The entry point: raises SplashRunning and shows the splash screen without waiting.
  void Main();

  // True from Main until the splash screen shows the main window.
  bool SplashRunning = false;

  frmSplash& Splash() { return splash_; }
  ITimer& SplashTimer() { return splash_timer_; }
  MainWindow& Window() { return window_; }

 private:
  QtTimer splash_timer_;
  MainWindow window_;
  frmSplash splash_;
};

}  // namespace tqm::qt
