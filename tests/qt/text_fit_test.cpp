// Every caption, box text and list entry of the windows against the room its style gives
// it, in Chinese and in English. CTest runs these at scale 1 and again at scale 2.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QStyleFactory>
#include <memory>
#include <string>
#include <vector>

#include "fakes/scripted_serial.h"
#include "fakes/virtual_clock.h"
#include "gui_doubles.h"
#include "qt/language.h"
#include "qt/main_layout.h"
#include "qt/main_window.h"
#include "qt/qt_platform.h"
#include "qt/splash.h"
#include "serial/port_map.h"
#include "text_fit.h"
#include "ui/command_buttons.h"
#include "ui/port_settings.h"
#include "ui/reply_display.h"

namespace tqm::qt {
namespace {

using testing::ExtraText;
using testing::FindMisfits;
using testing::MemorySettings;
using testing::Misfit;
using testing::RecordingMessages;

std::string Report(const std::vector<Misfit>& misfits) {
  std::string out;
  for (const Misfit& m : misfits) out += m.Describe() + "\n";
  return out;
}

// What the boxes and lists come to show besides their table texts: every port entry the
// tool can list, and what each read's reply writes into its box for the extreme values
// (and the sensor's error value).
std::vector<ExtraText> ShownLater(const ITranslator& texts) {
  std::vector<ExtraText> extra;
  for (int port = 1; port <= kMaxPortNumber; ++port) {
    extra.push_back({"ComboPort", QString::fromStdString(PortEntryText(port))});
  }
  const uint8_t words[][2] = {{0x00, 0x00}, {0x80, 0x00}, {0x7F, 0xFF}, {0xFF, 0xFF}, {0xF8, 0x00},
                              {0x80, 0x01}, {0xFF, 0xF6}};
  for (const CommandRow& row : CommandTable()) {
    if (row.function != 0x03) continue;
    for (const auto& word : words) {
      const uint8_t reply[] = {0x01, 0x03, 0x02, word[0], word[1], 0x00, 0x00};
      for (const ControlUpdate& update : DecodeReply(row.kind, reply, '.', texts).updates) {
        if (update.what == ControlUpdate::What::Text)
          extra.push_back({update.control, QString::fromStdString(update.text)});
      }
    }
  }
  return extra;
}

class TextFitTest : public ::testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    for (int port : {1, 16, 100}) serial.AddPort(port);
    ASSERT_TRUE(languages.Choose(GetParam()));
    window = std::make_unique<MainWindow>(serial, ticks, settings, &messages, &languages);
    window->ShowWindow();
  }
  void TearDown() override {
    window.reset();
    languages.Choose(Language::Chinese);
  }

  fakes::VirtualClock clock;
  fakes::ScriptedSerial serial{clock};
  QtTickCounter ticks;
  MemorySettings settings;
  RecordingMessages messages;
  LanguageSwitch languages{settings};
  std::unique_ptr<MainWindow> window;
};

TEST_P(TextFitTest, EveryTextOfTheShippedViewFitsItsControl) {
  const auto misfits = FindMisfits(*window, ShownLater(window->Texts()));
  EXPECT_TRUE(misfits.empty()) << Report(misfits);
}

TEST_P(TextFitTest, EveryTextOfTheExpertViewFitsItsControl) {
  window->SetExpertView(true);
  const auto misfits = FindMisfits(*window, ShownLater(window->Texts()));
  EXPECT_TRUE(misfits.empty()) << Report(misfits);
}

TEST_P(TextFitTest, EveryTextOfTheSplashScreenFitsItsControl) {
  bool running = false;
  QtTimer timer;
  frmSplash splash(running, timer, [] {});
  splash.Load();
  splash.ShowSplash();
  const auto misfits = FindMisfits(splash);
  EXPECT_TRUE(misfits.empty()) << Report(misfits);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, TextFitTest,
                         ::testing::Values(Language::Chinese, Language::English),
                         [](const auto& info) {
                           return info.param == Language::English ? "English" : "Chinese";
                         });

// The measure itself: under Fusion's own drop-down arrow, the designed rate list cuts
// "19200" to "1920(" and the port list cuts "COM16", as users saw them.
TEST(TextFit, CatchesTheEntriesThatFusionsArrowCuts) {
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  QWidget window;
  struct Case {
    const char* name;
    TwipsRect rect;
    FontSpec font;
    const char* entry;
  };
  for (const Case& c : {Case{"bt", {1080, 840, 975, 330}, {"宋体", 10.5, false}, "19200"},
                        Case{"ComboPort", {120, 240, 975, 300}, {"宋体", 9, false}, "COM16"}}) {
    SCOPED_TRACE(c.name);
    auto make = [&](QStyle* style) {
      auto* combo = new QComboBox(&window);
      combo->setObjectName(QString::fromLatin1(c.name));
      if (style) combo->setStyle(style);
      combo->setGeometry(ToPixels(c.rect));
      combo->setFont(MakeFont(c.font));
      combo->addItem(QString::fromLatin1(c.entry));
      return std::unique_ptr<QComboBox>(combo);
    };
    {
      const auto cut = make(fusion.get());
      const auto misfits = FindMisfits(window);
      ASSERT_EQ(misfits.size(), 1u) << Report(misfits);
      EXPECT_EQ(misfits[0].control, c.name);
      EXPECT_EQ(misfits[0].text, QString::fromLatin1(c.entry));
    }
    const auto fits = make(nullptr);  // the window style
    EXPECT_TRUE(FindMisfits(window).empty()) << Report(FindMisfits(window));
  }
}

}  // namespace
}  // namespace tqm::qt
