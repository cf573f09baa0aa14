#pragma once
// The About box: what is installed (name, version, build date, Qt version), under which
// licence, and where the maker is found. Opened from the main window's context menu and F1.

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <vector>

namespace tqm::qt {

struct AboutRow {
  QString label;
  QString value;
};

// The facts the box shows, one row each, in order.
std::vector<AboutRow> AboutRows();

// Opens the box over `parent`, window-modal and without waiting, so that the window's
// timers and port keep running; it deletes itself when closed.
QMessageBox* OpenAboutBox(QWidget* parent);

}  // namespace tqm::qt
