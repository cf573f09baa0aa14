// The shared line's frames: requests out of a stream cut anywhere, joined or behind garbage,
// what the gateway answers itself, and a reader that never holds more than a frame.

#include "gateway/shared_frames.h"

#include <gtest/gtest.h>

#include "protocol/frames.h"

namespace tqm::gateway {
namespace {

TEST(RequestReader, TakesFramesCutAnywhereJoinedOrBehindGarbage) {
  const ByteArray read = ReadRequest(3, 0x0000);
  const ByteArray write = WriteRequest(3, 0x0004, 0x000F);
  ByteArray stream = {0x00, 0xFF, 0x17};  // a stray byte, noise
  stream.insert(stream.end(), read.begin(), read.end());
  stream.insert(stream.end(), write.begin(), write.end());
  stream.insert(stream.end(), read.begin(), read.begin() + 5);  // a cut frame, then a whole one
  stream.insert(stream.end(), read.begin(), read.end());
  for (std::size_t cut = 1; cut <= stream.size(); ++cut) {
    SCOPED_TRACE("pieces of " + std::to_string(cut));
    RequestReader reader;
    std::vector<ByteArray> frames;
    for (std::size_t at = 0; at < stream.size(); at += cut) {
      const auto piece = std::span(stream).subspan(at, std::min(cut, stream.size() - at));
      for (auto& f : reader.Feed(piece)) frames.push_back(f);
      EXPECT_LT(reader.Pending(), RequestReader::kFrameSize);
    }
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], read);
    EXPECT_EQ(frames[1], write);
    EXPECT_EQ(frames[2], read);
    EXPECT_EQ(reader.Dropped(), 3u + 5u);
  }
}

TEST(RequestReader, AFloodOfGarbageIsDroppedByteByByte) {
  RequestReader reader;
  const ByteArray noise(100000, 0x55);
  EXPECT_TRUE(reader.Feed(noise).empty());
  EXPECT_EQ(reader.Dropped(), noise.size() - (RequestReader::kFrameSize - 1));
  EXPECT_EQ(reader.Pending(), RequestReader::kFrameSize - 1);
}

TEST(ClassifyRequest, OneRegisterReadsAndWritesGoToTheLineTheRestIsAnsweredHere) {
  EXPECT_EQ(std::get<SharedRequest>(ClassifyRequest(ReadRequest(7, 0x0005))),
            (SharedRequest{7, Function::ReadRegisters, 0x0005, 1}));
  EXPECT_EQ(std::get<SharedRequest>(ClassifyRequest(WriteRequest(7, 0x0004, 0xFFF1))),
            (SharedRequest{7, Function::WriteRegister, 0x0004, 0xFFF1}));
  // Two registers at once: the module holds one parameter per register.
  EXPECT_EQ(std::get<GatewayAnswer>(ClassifyRequest(ReadRequest(7, 0x0000, 2))).frame,
            ExceptionFrame(7, 0x03, kIllegalDataValue));
  // Any other function (here 0x10, written to look like a request).
  ByteArray other = RequestBody(7, static_cast<Function>(0x10), 0x0000, 1);
  uint8_t low = 0;
  uint8_t high = 0;
  GetCRC(other, other.size(), low, high);
  other.push_back(low);
  other.push_back(high);
  const ByteArray answer = std::get<GatewayAnswer>(ClassifyRequest(other)).frame;
  EXPECT_EQ(GetHEXString(answer).substr(0, 8), "07 90 01");
  EXPECT_TRUE(CheckCRC(answer, answer.size()));
}

}  // namespace
}  // namespace tqm::gateway
