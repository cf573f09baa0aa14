// The English texts of the programs without Qt, made at build time from the window's
// translation file: found by context, text and disambiguation as Qt's translator finds them.
#include "platform/english_texts.h"

#include <gtest/gtest.h>

namespace tqm {
namespace {

TEST(EnglishTexts, LooksUpAsQtsTranslatorDoes) {
  const ITranslator& en = EnglishTexts();
  const struct {
    const char* name;
    const char* context;
    const char* source;
    const char* disambiguation;
    const char* english;
  } rows[] = {
      {"a plain text", "SerialPort", "端口号重复", "", "the port number is given twice"},
      {"quotes and a placeholder", "SerialPort",
       "不支持的网络端口类型 \"%1\"：应为 tcp://、rfc2217:// 或 modbus-tcp://", "",
       "Unsupported kind of network port \"%1\": use tcp://, rfc2217:// or modbus-tcp://"},
      {"an apostrophe", "Messages", "不再提示", "", "Don't show this again"},
      {"the entry of its disambiguation", "frmMain", "打开", "Command19", "On"},
      {"one text, two disambiguations", "frmMain", "停止位", "expertStopBitLabel", "Stop"},
      {"no disambiguation: the plain entry", "frmMain", "停止位", "", "Stop bits"},
      {"a disambiguation without an entry: the plain one", "frmMain", "打开", "Command99", "Open"},
      {"another context: untranslated", "Messages", "打开", "", "打开"},
      {"an unknown text: as written", "SerialPort", "没有这句话", "", "没有这句话"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(en.translate(row.context, row.source, row.disambiguation), row.english);
  }
}

}  // namespace
}  // namespace tqm
