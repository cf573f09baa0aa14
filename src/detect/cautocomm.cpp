#include "detect/cautocomm.h"

// The engine's steps are built in the detection work; until then the object only binds.
namespace tqm {
cAutoComm::cAutoComm(IEventPump& pump) : pump_(pump) {}
cAutoComm::~cAutoComm() = default;
void cAutoComm::InitComm(cComm&, ITimer&, const ByteArray&) {}
void cAutoComm::StartAutoDetect() {}
bool cAutoComm::CheckCRC(std::span<const uint8_t> Data, int16_t Nums) const { return tqm::CheckCRC(Data, Nums); }
void cAutoComm::GetCRC(std::span<const uint8_t> Data, int16_t Nums, uint8_t& l, uint8_t& h) const { tqm::GetCRC(Data, Nums, l, h); }
std::string cAutoComm::GetHEXString(std::span<const uint8_t> b) const { return tqm::GetHEXString(b); }
std::optional<ByteArray> cAutoComm::GetByteArrForHexString(std::string_view s, std::string_view d) const { return tqm::GetByteArrForHexString(s, d); }
std::optional<int32_t> cAutoComm::Baudrate() const { return std::nullopt; }
void cAutoComm::Step() {}
void cAutoComm::oComm_OnComm() {}
std::vector<int32_t> initArr_Long(std::string_view) { return {}; }
}  // namespace tqm
