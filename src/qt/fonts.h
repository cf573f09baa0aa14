#pragma once
// The window fonts "宋体" and "楷体" are Windows fonts. Where they are not installed, Qt
// substitutes the first installed face of a list that ends in WenQuanYi Zen Hei, which
// covers every Chinese text of the windows.

namespace tqm::qt {

// Call once after the QApplication exists and before any window is built.
void InstallFontSubstitutions();

}  // namespace tqm::qt
