/*
 * Joins the main window and splash screen: the splash screen gets the SplashRunning flag, its own
 * timer and a callback that shows the main window.
 */
#include "qt/startup.h"

namespace tqm::qt {

StartUp::StartUp(ISerialLayer& layer, ITickCounter& ticks, ISettingsStore& settings,
                 frmSplash::UrlOpener open_url, IMessageBox* messages,
                 LanguageSwitch* language)
    : window_(layer, ticks, settings, messages, language),
      splash_(
          SplashRunning, splash_timer_, [this] { window_.ShowWindow(); }, std::move(open_url)) {}

void StartUp::Main() {
  SplashRunning = true;
  splash_.Load();
  splash_.ShowSplash();
}

}  // namespace tqm::qt
