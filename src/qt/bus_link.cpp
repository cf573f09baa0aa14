#include "qt/bus_link.h"

#include <QMetaObject>

namespace tqm::qt {

BusLink::BusLink(frmMain& window) {
  session_ = std::make_unique<BusSession>(window, timer_, [this] {
    // From the worker thread: the call runs on the thread of `context_`.
    QMetaObject::invokeMethod(
        &context_, [this] { session_->PumpNow(); }, Qt::QueuedConnection);
  });
}

BusLink::~BusLink() {
  session_.reset();
}

}  // namespace tqm::qt
