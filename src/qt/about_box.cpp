/*
 * Builds the About box's rows of label and value pairs and shows them as an HTML table inside a
 * message box. OpenAboutBox walks AboutRows, escapes each label and value, and shows the row whose
 * value equals the maker's address as a link. The title comes from the application title,
 * translated in the main window's context. The box is shown without blocking and is deleted by Qt
 * when closed.
 */
#include "qt/about_box.h"

#include <QCoreApplication>
#include <QtGlobal>

#include "ui/app_info.h"
#include "ui/control_interfaces.h"

namespace tqm::qt {
namespace {

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}


QString MakerLink() {
  const QString url = FromView(kMakerUrl);
  return QStringLiteral("<a href=\"https://%1/\">%1</a>").arg(url);
}

}  // namespace

std::vector<AboutRow> AboutRows() {
  return {
      {QCoreApplication::translate("AboutBox", "程序"), QStringLiteral("tqm26-tool")},
      {QCoreApplication::translate("AboutBox", "版本"), FromView(build::kProgramVersion) + QStringLiteral(" (") +
                       FromView(kVersionText) + QStringLiteral(")")},
      {QCoreApplication::translate("AboutBox", "构建日期"), FromView(build::kBuildDate)},
      {QCoreApplication::translate("AboutBox", "Qt 版本"), QString::fromLatin1(qVersion())},
      {QCoreApplication::translate("AboutBox", "许可证"), FromView(build::kLicense)},
      {QCoreApplication::translate("AboutBox", "版权"), FromView(build::kCopyright)},
      {QCoreApplication::translate("AboutBox", "网址"), FromView(kMakerUrl)},
  };
}

QMessageBox* OpenAboutBox(QWidget* parent) {
  const QString title =
      QCoreApplication::translate("frmMain", std::string(kApplicationTitle).c_str());
  QString text = QStringLiteral("<p><b>%1</b></p><table>").arg(title.toHtmlEscaped());
  for (const AboutRow& row : AboutRows()) {
    // The address row is recognised by its value, so any row whose text equals the address would
    // become a link too.
    const bool is_url = row.value == FromView(kMakerUrl);
    const QString label = QCoreApplication::translate("AboutBox", "%1：").arg(row.label);
    text += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                .arg(label.toHtmlEscaped(), is_url ? MakerLink() : row.value.toHtmlEscaped());
  }
  text += QStringLiteral("</table>");

  auto* box = new QMessageBox(parent);
  box->setObjectName(QStringLiteral("aboutBox"));
  box->setWindowTitle(QCoreApplication::translate("AboutBox", "关于 %1").arg(title));
  box->setIconPixmap(parent ? parent->windowIcon().pixmap(64, 64) : QPixmap());
  box->setTextFormat(Qt::RichText);
  box->setText(text);
  box->setTextInteractionFlags(Qt::TextBrowserInteraction);
  box->setStandardButtons(QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  // open() returns at once; since the box deletes itself on close, the returned pointer is valid
  // only until the user closes it.
  box->open();
  return box;
}

}  // namespace tqm::qt
