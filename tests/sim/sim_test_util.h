#pragma once
// Frames for the simulated module's tests, written as hex text and completed with the CRC by
// the tool's own codec.

#include <gtest/gtest.h>

#include <string>

#include "protocol/codec.h"

namespace tqm::sim::test {

// "01 03 00 00 00 01" -> those bytes and their CRC, low byte first.
inline ByteArray Framed(const std::string& text) {
  auto frame = MakeRequestFrame(text);
  EXPECT_TRUE(frame.has_value()) << text;
  return frame.value_or(ByteArray{});
}

inline ByteArray Bytes(const std::string& text) {
  auto bytes = GetByteArrForHexString(text, " ");
  EXPECT_TRUE(bytes.has_value()) << text;
  return bytes.value_or(ByteArray{});
}

}  // namespace tqm::sim::test
