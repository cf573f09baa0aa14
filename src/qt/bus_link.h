#pragma once
// The bus work's hold on the main window's port: one BusSession (ui/bus_session.h) shared by
// the bus window, the profiles and the calibration assistant, so only one piece of bus work
// has the port at a time. A precise Qt timer drives the loan while work runs, and the worker
// thread wakes the user-interface thread by a queued call when it hands over a request.

#include <QObject>
#include <memory>

#include "qt/qt_platform.h"
#include "ui/bus_session.h"
#include "ui/frm_main.h"

namespace tqm::qt {

class BusLink {
 public:
  explicit BusLink(frmMain& window);
  ~BusLink();
  BusLink(const BusLink&) = delete;
  BusLink& operator=(const BusLink&) = delete;

  BusSession& Session() { return *session_; }

 private:
  QtTimer timer_;
  // Receives the worker's wake-ups; outlives the session, whose end stops them.
  QObject context_;
  std::unique_ptr<BusSession> session_;
};

}  // namespace tqm::qt
